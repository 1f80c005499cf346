// Commands that set the printer up rather than print: the control bytes SO, DC4 and BEL of older
// printers, and the commands with a length of the buzzer (ESC ( A), the character encoding
// (FS ( C), the automatic logos (FS ( E) and the user setup (GS ( E). The printer reports each in
// words; a setting meant for the printer's NV memory is not kept, as nothing here prints by it.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/VirtualPrinterDetail.h"

using namespace VirtualPrinterDetail;

namespace {

using Kind = ReceiptComposer::Kind;
using Outcome = ReceiptComposer::Outcome;

Outcome done(const QString& text)
{
    return {Kind::Done, text};
}

Outcome refused(const QString& text)
{
    return {Kind::Refused, text};
}

// Byte i of the parameters after fn, or -1 where there are fewer.
struct Params
{
    QByteArrayView rest;
    int operator()(qsizetype i) const { return i < rest.size() ? int(uchar(rest[i])) : -1; }
};

QString keyWords(int kc1, int kc2)
{
    const char key[] = {char(kc1), char(kc2)};
    return shownKey(QByteArrayView(key, 2));
}

QString justificationWords(int a)
{
    return a == 48   ? QStringLiteral("at the left")
           : a == 49 ? QStringLiteral("centred")
                     : QStringLiteral("at the right");
}

// ESC ( A: function 48 beeps c times, t x 100 ms a cycle, in sound n; 97 beeps the integrated
// beeper c times, t1 x 100 ms on and t2 x 100 ms off; 98 and 99 set when it beeps by itself.
Outcome beeper(int fn, qint64 length, const Params& p)
{
    switch (fn) {
    case 48:
        if (length != 4)
            return refused(QStringLiteral("function 48 takes 4 parameter bytes; no sound"));
        return done(QStringLiteral("buzzer: sound %1, %2 beep(s), each cycle %3 ms (nothing printed)")
                        .arg(p(0))
                        .arg(p(1))
                        .arg(p(2) * 100));
    case 97:
        if (length != 5)
            return refused(QStringLiteral("function 97 takes 5 parameter bytes; no sound"));
        return done(QStringLiteral("integrated beeper: %1 beep(s), %2 ms on and %3 ms off (nothing printed)")
                        .arg(p(1))
                        .arg(p(2) * 100)
                        .arg(p(3) * 100));
    case 98:
    case 99:
        return done(
            QStringLiteral("function %1: when the beeper sounds by itself set (not kept; nothing printed)").arg(fn));
    default:
        return {};
    }
}

// FS ( E: the top and bottom logos, NV graphics the printer prints by itself around a receipt.
Outcome logoSettings(int fn, qint64 length, const Params& p)
{
    const auto exact = [&](qint64 want) { return length == want && p(0) == 2; };
    switch (fn) {
    case 60:
        if (!exact(6) || (p(1) != 48 && p(1) != 49) || p(2) != 'C' || p(3) != 'L' || p(4) != 'R')
            return refused(QStringLiteral("function 60 takes m = 2, c = 48 or 49 and \"CLR\"; nothing cancelled"));
        return done(QStringLiteral("the %1 logo's settings cancelled")
                        .arg(p(1) == 48 ? QStringLiteral("top") : QStringLiteral("bottom")));
    case 61:
        if (!exact(3))
            return refused(QStringLiteral("function 61 takes m = 2 and one more byte; not answered"));
        return {Kind::Warning, QStringLiteral("the logo settings asked for: this printer does not answer")};
    case 62:
        if (!exact(6) || p(1) < 32 || p(1) > 126 || p(2) < 32 || p(2) > 126 || p(3) < 48 || p(3) > 50)
            return refused(QStringLiteral("function 62 takes m = 2, key codes 32 to 126 and a = 48 to 50; the top "
                                          "logo stays as it was"));
        return done(QStringLiteral("top logo: NV graphics %1, %2, %3 line(s) removed after it (not kept: this "
                                   "printer prints no logo by itself)")
                        .arg(keyWords(p(1), p(2)), justificationWords(p(3)))
                        .arg(p(4)));
    case 63:
        if (!exact(5) || p(1) < 32 || p(1) > 126 || p(2) < 32 || p(2) > 126 || p(3) < 48 || p(3) > 50)
            return refused(QStringLiteral("function 63 takes m = 2, key codes 32 to 126 and a = 48 to 50; the "
                                          "bottom logo stays as it was"));
        return done(QStringLiteral("bottom logo: NV graphics %1, %2 (not kept: this printer prints no logo by itself)")
                        .arg(keyWords(p(1), p(2)), justificationWords(p(3))));
    case 64:
        if (p(0) != 2 || length < 4 || length > 12 || length % 2 != 0)
            return refused(QStringLiteral("function 64 takes m = 2 and 1 to 5 pairs of a and n; nothing changed"));
        return done(QStringLiteral("extended logo settings, %1 of them (not kept)").arg((length - 2) / 2));
    case 65:
        if (!exact(4) || (p(1) != 48 && p(1) != 49) || (p(2) != 48 && p(2) != 49))
            return refused(QStringLiteral("function 65 takes m = 2, a = 48 or 49 and n = 48 or 49; nothing changed"));
        return done(QStringLiteral("%1 logo printing %2 (not kept)")
                        .arg(p(1) == 48 ? QStringLiteral("top") : QStringLiteral("bottom"),
                             p(2) == 48 ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    default:
        return {};
    }
}

// GS ( E: the user setting mode and what it changes in the printer's NV memory.
Outcome userSetup(int fn, qint64 length, const Params& p)
{
    struct Function
    {
        int fn;
        const char* words;
        bool asks; // the printer would answer
    };
    static constexpr Function Functions[] = {
        {3, "memory switches set", false},
        {4, "memory switch settings asked for", true},
        {5, "customized values set", false},
        {6, "customized values asked for", true},
        {7, "user-defined page copied", false},
        {8, "characters of the user-defined page defined (column format)", false},
        {9, "characters of the user-defined page defined (raster format)", false},
        {10, "characters of the user-defined page deleted", false},
        {11, "serial interface settings set", false},
        {12, "serial interface settings asked for", true},
        {13, "Bluetooth settings set", false},
        {14, "Bluetooth settings asked for", true},
        {15, "USB settings set", false},
        {16, "USB settings asked for", true},
        {48, "paper layout deleted", false},
        {49, "paper layout set", false},
        {50, "paper layout asked for", true},
    };
    if (fn == 1) {
        if (length != 3 || p(0) != 'I' || p(1) != 'N')
            return refused(QStringLiteral("function 1 takes \"IN\"; the user setting mode is not entered"));
        return {};
    }
    if (fn == 2) {
        if (length != 4 || p(0) != 'O' || p(1) != 'U' || p(2) != 'T')
            return refused(QStringLiteral("function 2 takes \"OUT\"; the user setting mode goes on"));
        return done(QStringLiteral("user setting mode ended; the printer would restart with the new settings"));
    }
    for (const Function& f : Functions) {
        if (f.fn != fn)
            continue;
        if (f.asks)
            return {Kind::Warning, QLatin1String(f.words) + QStringLiteral(": this printer does not answer")};
        return done(QLatin1String(f.words) + QStringLiteral(", %1 of parameters (not kept: the virtual printer's "
                                                            "settings come from its options)")
                                                 .arg(byteCount(length - 1)));
    }
    return {};
}

} // namespace

void VirtualPrinter::controlByte(uchar byte)
{
    switch (byte) {
    case SO: {
        const ReceiptComposer::Outcome o = composer_->oneLineDoubleWidth(true);
        commandDone(int(o.kind), QStringLiteral("SO: ") + o.text);
        return;
    }
    case DC4: {
        const ReceiptComposer::Outcome o = composer_->oneLineDoubleWidth(false);
        commandDone(int(o.kind), QStringLiteral("DC4: ") + o.text);
        return;
    }
    default:
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                 QStringLiteral("BEL: buzzer sounded (nothing printed)"));
        return;
    }
}

bool VirtualPrinter::sizedSetting()
{
    using EscPosCommands::Id;
    const Id id = command_->id;
    if (id != Id::Beeper && id != Id::Encoding && id != Id::LogoSettings && id != Id::UserSetup)
        return false;
    const QString name = QLatin1String(command_->words);
    const int fn = uchar(commandData_[0]);
    const Params p{QByteArrayView(commandData_).sliced(1)};
    const qint64 length = commandDataLength_;
    Outcome o;
    switch (id) {
    case Id::Beeper:
        o = beeper(fn, length, p);
        break;
    case Id::LogoSettings:
        o = logoSettings(fn, length, p);
        break;
    case Id::UserSetup:
        o = userSetup(fn, length, p);
        if (fn == 1 && o.text.isEmpty()) {
            // Entering the user setting mode is answered with its header, flag and NUL.
            answer(QByteArray("\x37\x20\x00", 3), name + QStringLiteral(" function 1 (user setting mode entered)"));
            return true;
        }
        break;
    default:
        if (fn == 48) {
            const int m = p(0) >= '0' ? p(0) - '0' : p(0);
            if (length != 2 || (m != 1 && m != 2))
                o = refused(QStringLiteral("function 48 takes m = 1 (one byte a character) or 2 (UTF-8); the "
                                           "encoding stays as it was"));
            else
                o = composer_->encoding(m == 2);
        } else if (fn == 60) {
            o = done(QStringLiteral("font priority set (not kept: this printer has one font for every script)"));
        }
        break;
    }
    if (o.text.isEmpty()) {
        notUnderstoodCommand(name + QStringLiteral(" function %1: not understood by this printer; its %2 read and "
                                                   "dropped")
                                        .arg(fn)
                                        .arg(byteCount(length)));
        return true;
    }
    commandDone(int(o.kind), name + QStringLiteral(" function %1: ").arg(fn) + o.text);
    return true;
}
