// The commands of the table that print: text, layout, cuts, barcodes, QR codes and column images.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/VirtualPrinterDetail.h"

using namespace VirtualPrinterDetail;

void VirtualPrinter::tableCommandDone()
{
    using EscPosCommands::Id;
    state_ = State::Ground;
    const auto p = [this](int i) { return int(params_[size_t(i)]); };
    QString name = QLatin1String(command_->words);
    if (command_->form == EscPosCommands::Form::Fixed) {
        for (int i = 0; i < command_->params; ++i)
            name += QStringLiteral(" %1").arg(p(i));
    }
    ReceiptComposer& c = *composer_;
    ReceiptComposer::Outcome o;
    switch (command_->id) {
    case Id::PrintMode:
        o = c.printMode(p(0));
        break;
    case Id::RightSpacing:
        o = c.rightSpacing(p(0));
        break;
    case Id::Underline:
        o = c.underline(p(0));
        break;
    case Id::DefaultLineSpacing:
        o = c.defaultLineSpacing();
        break;
    case Id::LineSpacing:
        o = c.lineSpacing(p(0));
        break;
    case Id::Justify:
        o = c.justify(p(0));
        break;
    case Id::FeedLines:
        o = c.feedLines(p(0));
        break;
    case Id::Bold:
        o = c.bold(p(0), false);
        break;
    case Id::DoubleStrike:
        o = c.bold(p(0), true);
        break;
    case Id::FeedDots:
        o = c.feedDots(p(0));
        break;
    case Id::Font:
        o = c.font(p(0));
        break;
    case Id::CodeTable:
        o = c.codeTable(p(0));
        break;
    case Id::TabStops:
        o = c.tabStops(commandData_);
        break;
    case Id::CharacterSize:
        o = c.characterSize(p(0));
        break;
    case Id::Reverse:
        o = c.reverse(p(0));
        break;
    case Id::LeftMargin:
        o = c.leftMargin(p(0) + p(1) * 256);
        break;
    case Id::AreaWidth:
        o = c.areaWidth(p(0) + p(1) * 256);
        break;
    case Id::BarcodeHeight:
        o = c.barcodeHeight(p(0));
        break;
    case Id::BarcodeWidth:
        o = c.barcodeWidth(p(0));
        break;
    case Id::HriPosition:
        o = c.hriPosition(p(0));
        break;
    case Id::HriFont:
        o = c.hriFont(p(0));
        break;
    case Id::PanelButtons:
        o.text = (p(0) & 1) ? QStringLiteral("panel buttons disabled") : QStringLiteral("panel buttons enabled");
        break;
    case Id::DrawerKick:
        if (p(0) != 0 && p(0) != 1 && p(0) != 48 && p(0) != 49) {
            o = {ReceiptComposer::Kind::Refused, QStringLiteral("the drawer connector pin must be 0, 1, 48 or 49")};
        } else {
            o.text = QStringLiteral("cash drawer kick on connector pin %1, %2 ms on, %3 ms off (nothing printed)")
                         .arg((p(0) & 1) ? 5 : 2)
                         .arg(p(1) * 2)
                         .arg(p(2) * 2);
        }
        break;
    case Id::PeripheralDevice:
        o.text = QStringLiteral("peripheral device %1 selected (accepted)").arg(p(0));
        break;
    case Id::KanjiOn:
        o = c.doubleByte(true);
        break;
    case Id::AutomaticStatusBack:
        automaticStatusBack(p(0));
        return;
    case Id::KanjiOff:
        o = c.doubleByte(false);
        break;
    case Id::KanjiUnderline:
        o = c.doubleByteUnderline(p(0));
        break;
    case Id::KanjiSpacing:
        o = c.doubleByteSpacing(p(0), p(1));
        break;
    case Id::KanjiCodeSystem:
        o = c.doubleByteCodeSystem(p(0));
        break;
    case Id::MotionUnits:
        o = c.motionUnits(p(0), p(1));
        break;
    case Id::AbsolutePosition:
        o = c.absolutePosition(p(0) + p(1) * 256);
        break;
    case Id::RelativePosition:
        o = c.relativePosition(p(0) + p(1) * 256);
        break;
    case Id::UpsideDown:
        o = c.upsideDown(p(0));
        break;
    case Id::Italic:
        o = c.italic(p(0));
        break;
    case Id::Buzzer:
        if (p(0) < 1 || p(0) > 9 || p(1) < 1 || p(1) > 9)
            o = {ReceiptComposer::Kind::Refused, QStringLiteral("beeps and their length must be 1 to 9; no sound")};
        else
            o.text = QStringLiteral("buzzer: %1 beep(s) of %2 ms each (nothing printed)").arg(p(0)).arg(p(1) * 50);
        break;
    case Id::InternationalSet:
        o = c.internationalSet(p(0));
        break;
    case Id::PrintColour:
        o = c.printColour(p(0));
        break;
    case Id::ItalicOff:
        if (!options_.legacyControls) {
            unknown(commandOffset_, commandName_);
            return;
        }
        o = c.italic(0);
        break;
    case Id::CancelUserCharacter:
        if (p(0) < 32 || p(0) > 126)
            o = {ReceiptComposer::Kind::Refused, QStringLiteral("the character code must be 32 to 126")};
        else
            o.text = QStringLiteral("user-defined character %1 cancelled: none is defined here, the printer's own "
                                    "character prints")
                         .arg(p(0));
        break;
    case Id::PageMode:
    case Id::StandardMode:
    case Id::PageArea:
    case Id::PageDirection:
    case Id::PagePrint:
    case Id::PageVertical:
    case Id::PageVerticalRelative:
        pageCommand(name);
        return;
    default:
        return;
    }
    commandDone(int(o.kind), name + QStringLiteral(": ") + o.text);
}

void VirtualPrinter::tableNul(uchar byte)
{
    if (byte == 0) {
        tableCommandDone();
        return;
    }
    if (commandData_.size() >= command_->params) {
        // More than the command takes: it ends before this byte, which is read as what follows.
        --pos_;
        tableCommandDone();
        ++pos_;
        step(byte);
        return;
    }
    commandData_ += char(byte);
}

void VirtualPrinter::sizedLength()
{
    commandDataLength_ = params_[0] + params_[1] * 256;
    if (commandDataLength_ == 0) {
        state_ = State::Ground;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("%1 with no parameters: nothing done").arg(QLatin1String(command_->words)));
        return;
    }
    expectData(State::SizedData, commandDataLength_, SizedKept);
}

void VirtualPrinter::sizedDataDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = QLatin1String(command_->words);
    if (sizedSetting())
        return;
    if (commandData_.size() < 2) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": 1 parameter byte, too few for cn and fn; nothing done"));
        return;
    }
    if (command_->id == EscPosCommands::Id::KanjiStyle) {
        if (uchar(commandData_[0]) != 48) {
            notUnderstoodCommand(name + QStringLiteral(" function %1: not understood by this printer (48 selects the "
                                                       "double-byte font); its %2 read and dropped")
                                            .arg(uchar(commandData_[0]))
                                            .arg(byteCount(commandDataLength_)));
            return;
        }
        const ReceiptComposer::Outcome o =
            composer_->doubleByteStyle(uchar(commandData_[0]), QByteArrayView(commandData_).sliced(1));
        commandDone(int(o.kind), name + QStringLiteral(" %1: ").arg(uchar(commandData_[0])) + o.text);
        return;
    }
    const int cn = uchar(commandData_[0]);
    const int fn = uchar(commandData_[1]);
    if (cn == 49 && fn == 80 && commandDataLength_ - 3 > QrDataMost) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": QR code data of %1, more than the 7089 a QR code holds; read and dropped, "
                                       "the stored data stays as it was")
                            .arg(byteCount(commandDataLength_ - 3)));
        return;
    }
    if (fn == 80 && commandDataLength_ > SizedKept) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(" %1 80: data of %2, more than any code holds; read and dropped, the stored "
                                       "data stays as it was")
                            .arg(cn)
                            .arg(byteCount(commandDataLength_ - 3)));
        return;
    }
    const ReceiptComposer::Outcome o = composer_->twoDimensionalCode(cn, fn, QByteArrayView(commandData_).sliced(2));
    commandDone(int(o.kind), name + QStringLiteral(" %1 %2: ").arg(cn).arg(fn) + o.text);
}

void VirtualPrinter::columnImageHeader()
{
    const int m = params_[0];
    const int columns = params_[1] + params_[2] * 256;
    const int bytes = ReceiptComposer::columnImageBytes(m, columns);
    if (bytes < 0) {
        // As printers do with an unknown mode: the count bytes and what follows are read as text.
        const uchar rest[] = {params_[1], params_[2]};
        state_ = State::Ground;
        pos_ -= 2;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("ESC * %1: the mode must be 0, 1, 32 or 33; what follows is read as text").arg(m));
        for (uchar b : rest) {
            ++pos_;
            step(b);
        }
        return;
    }
    commandDataLength_ = bytes;
    // Columns past the paper are read and dropped.
    expectData(State::ColumnImageData, bytes, qsizetype(options_.paperWidth + 1) * 3);
    if (bytes == 0)
        columnImageDone();
}

void VirtualPrinter::columnImageDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const int m = params_[0];
    const int columns = params_[1] + params_[2] * 256;
    const ReceiptComposer::Outcome o = composer_->columnImage(m, columns, commandData_);
    commandDone(int(o.kind), QStringLiteral("ESC * %1 %2 %3: ").arg(m).arg(params_[1]).arg(params_[2]) + o.text);
}

void VirtualPrinter::cutMode()
{
    const int m = params_[0];
    state_ = State::Ground;
    if (m == 0 || m == 48 || m == 1 || m == 49) {
        cut(QStringLiteral("GS V %1 (%2 cut)")
                .arg(m)
                .arg(m == 0 || m == 48 ? QStringLiteral("full") : QStringLiteral("partial")));
    } else if (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) {
        expectParams(State::CutFeed, 1);
        params_[1] = uchar(m);
    } else {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("GS V %1: no such cut (0, 1, 48, 49, 65, 66, 97, 98, 103 or 104); nothing cut").arg(m));
    }
}

// GS V m n: 65 and 66 feed n units past the cutting place and cut; 97 and 98 set the feed before
// the cut to n units and cut; 103 and 104 feed and cut as 65 and 66, then draw the paper back to
// where printing starts, which leaves no mark on the receipt.
void VirtualPrinter::cutFeed()
{
    state_ = State::Ground;
    const int n = params_[0];
    const int m = params_[1];
    printPendingLine("the cut");
    int fed = 0;
    if (pageMode_) {
        // The page stays as it is: only the paper moves.
        fed = composer_->yDots(n);
        paperDots(DotImage(), fed);
    } else {
        fed = composer_->feedBeforeCut(n);
    }
    const bool full = m == 65 || m == 97 || m == 103;
    QString what = QStringLiteral("fed %1 dot(s), then a %2 cut")
                       .arg(fed)
                       .arg(full ? QStringLiteral("full") : QStringLiteral("partial"));
    if (m >= 103)
        what += QStringLiteral(", then back to the print start");
    cut(QStringLiteral("GS V %1 %2 (%3)").arg(m).arg(n).arg(what));
}

void VirtualPrinter::barcodeKind()
{
    const int m = params_[0];
    barcodeKind_ = m;
    if (m <= 6) {
        commandData_.clear();
        state_ = State::BarcodeNul;
    } else if (m >= 65 && m <= 78) {
        expectParams(State::BarcodeCount, 1);
    } else {
        state_ = State::Ground;
        addEvent(
            PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
            QStringLiteral("GS k %1: no barcode system %1 (0 to 6, 65 to 78); what follows is read as text").arg(m));
    }
}

void VirtualPrinter::barcodeNul(uchar byte)
{
    if (byte == 0) {
        barcodeDone();
        return;
    }
    if (commandData_.size() >= BarcodeDataMost) {
        // No NUL where a printer stops looking for it: refused, and this byte read as what follows.
        state_ = State::Ground;
        --pos_;
        addEvent(
            PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
            QStringLiteral("GS k %1: no NUL within %2 bytes of data; nothing printed, what follows is read as text")
                .arg(barcodeKind_)
                .arg(BarcodeDataMost));
        ++pos_;
        step(byte);
        return;
    }
    commandData_ += char(byte);
}

void VirtualPrinter::barcodeCount()
{
    const int n = params_[0];
    if (n == 0) {
        state_ = State::Ground;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("GS k %1 0: no data; nothing printed").arg(barcodeKind_));
        return;
    }
    commandDataLength_ = n;
    expectData(State::BarcodeData, n, n);
}

void VirtualPrinter::barcodeDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    QString name = QStringLiteral("GS k %1").arg(barcodeKind_);
    if (barcodeKind_ >= 65)
        name += QStringLiteral(" %1").arg(commandData_.size());
    const ReceiptComposer::Outcome o = composer_->barcode(barcodeKind_, commandData_);
    commandDone(int(o.kind), name + QStringLiteral(": ") + o.text);
}
