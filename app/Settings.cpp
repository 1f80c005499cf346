#include "app/Settings.h"

#include "app/AsciiText.h"
#include "app/AtomicFile.h"

#include <QFile>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

using AsciiText::trimBlanks;
using AsciiText::upper;

// Splits a byte stream into lines at CR, LF or CR LF. A final line without an ending counts;
// a final ending does not start another line.
class LineReader
{
public:
    explicit LineReader(QIODevice& in) : in_(in) {}

    bool next(QByteArray& line)
    {
        line.clear();
        for (;;) {
            if (pos_ == buffer_.size() && !refill()) {
                const bool lastLine = pendingText_;
                pendingText_ = false;
                return lastLine;
            }
            const char* data = buffer_.constData();
            qsizetype i = pos_;
            if (skipLf_) {
                skipLf_ = false;
                if (data[i] == '\n') {
                    pos_ = ++i;
                    continue;
                }
            }
            while (i < buffer_.size() && data[i] != '\r' && data[i] != '\n')
                ++i;
            line.append(data + pos_, i - pos_);
            pendingText_ = true;
            if (i < buffer_.size()) {
                skipLf_ = data[i] == '\r';
                pos_ = i + 1;
                pendingText_ = false;
                return true;
            }
            pos_ = i;
        }
    }

    bool failed() const { return failed_; }

private:
    bool refill()
    {
        if (eof_)
            return false;
        buffer_.resize(64 * 1024);
        const qint64 n = in_.read(buffer_.data(), buffer_.size());
        if (n < 0)
            failed_ = true;
        if (n <= 0) {
            eof_ = true;
            buffer_.clear();
            pos_ = 0;
            return false;
        }
        buffer_.resize(n);
        pos_ = 0;
        return true;
    }

    QIODevice& in_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool skipLf_ = false;
    bool pendingText_ = false;
    bool eof_ = false;
    bool failed_ = false;
};

template <typename View> double leadingNumberOf(const View& text)
{
    std::string number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k < n ? char(text[k]) : '\0'; };

    while (at(i) == ' ')
        ++i;
    if (at(i) == '+' || at(i) == '-')
        number += at(i++);
    bool digits = false;
    while (isDigit(at(i))) {
        number += at(i++);
        digits = true;
    }
    if (at(i) == '.') {
        number += at(i++);
        while (isDigit(at(i))) {
            number += at(i++);
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // An exponent counts only when at least one digit follows it.
    if (at(i) == 'e' || at(i) == 'E') {
        qsizetype k = i + 1;
        if (at(k) == '+' || at(k) == '-')
            ++k;
        if (isDigit(at(k))) {
            number += 'e';
            number.append(text.begin() + i + 1, text.begin() + k);
            while (isDigit(at(k)))
                number += at(k++);
        }
    }
    return std::strtod(number.c_str(), nullptr);
}

constexpr char header[] = "QUELLOMANDRITE";

bool isHeader(const QByteArray& first)
{
    return upper(first.leftJustified(14, ' ', true)) == header;
}

// Sets a bit image dimension: whole number, truncated to a multiple of 8, else the fallback.
qint16 imageDimension(const QByteArray& value, int maximum, qint16 fallback)
{
    const auto rounded = RoundHalfEven(LeadingNumber(value), -1000000, 1000000);
    if (!rounded)
        return fallback;
    const int size = *rounded / 8 * 8;
    return (size < 24 || size > maximum) ? fallback : qint16(size);
}

void readLanIp(const QByteArray& value, std::array<quint8, 4>& ip)
{
    QByteArray rest = value + '.';
    if (rest.size() < 8)
        return;
    for (auto& part : ip) {
        const qsizetype dot = rest.indexOf('.');
        if (dot < 1 || dot > 3)
            return;
        const double number = LeadingNumber(rest.left(dot));
        rest = trimBlanks(QByteArrayView(rest).sliced(dot + 1)).toByteArray();
        const auto rounded = RoundHalfEven(number, 0, 255);
        if (number < 0 || number >= 256 || !rounded)
            return;
        part = quint8(*rounded);
    }
}

bool isHexText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); });
}

// 0 to count - 1 for the keys prefix + "1DEVICE" to prefix + count + "DEVICE"; else -1.
int deviceKeyIndex(const QByteArray& key, const char* prefix, int count)
{
    if (key.size() != 10 || !key.startsWith(prefix) || !key.endsWith("DEVICE"))
        return -1;
    const int n = key[3] - '0';
    return n >= 1 && n <= count ? n - 1 : -1;
}

// Returns false when the line is a failure that ends the reading.
bool applyLine(const QByteArray& line, SettingsRecord& r)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return true;
    const QByteArray key = upper(trimBlanks(QByteArrayView(line).first(eq)));
    const QByteArrayView rawValue = trimBlanks(QByteArrayView(line).sliced(eq + 1));
    const QByteArray value = upper(rawValue);

    if (key == "INTERFACE") {
        if (value == "R")
            r.IfType = 1;
        else if (value == "P")
            r.IfType = 2;
        else if (value == "L")
            r.IfType = 3;
    } else if (key == "COMPORT") {
        if (value.size() == 1 && value[0] >= '1' && value[0] <= '4')
            r.ComPort = quint8(value[0] - '0');
    } else if (key == "LPTPORT") {
        if (value.size() == 1 && value[0] >= '1' && value[0] <= '3')
            r.LptPort = quint8(value[0] - '0');
    } else if (key == "COMBAUD") {
        for (int rate : {1200, 2400, 4800, 9600, 19200, 38400}) {
            if (value == QByteArray::number(rate))
                r.ComBaud = rate;
        }
    } else if (key == "COMSET") {
        const QByteArray v = value.leftJustified(4, ' ');
        if (const qsizetype parity = QByteArrayView("NOE").indexOf(v[0]); parity >= 0)
            r.ComParity = quint8(parity);
        if (v[1] == '7' || v[1] == '8')
            r.ComDataBits = quint8(v[1] - '0');
        if (v[2] == '1' || v[2] == '2')
            r.ComStopBits = quint8(v[2] - '0');
        if (v[3] == 'N')
            r.ComFlow = 0;
        else if (v[3] == 'X')
            r.ComFlow = 1;
    } else if (key == "BIWIDTH") {
        if (value.size() <= 3)
            r.BIWidth = imageDimension(value, 832, 256);
    } else if (key == "BIHEIGHT") {
        if (value.size() <= 4)
            r.BIHeight = imageDimension(value, 2000, 192);
    } else if (key == "DSPWIDTH" || key == "DSPHEIGHT") {
        const auto number = RoundHalfEven(LeadingNumber(value), -32768, 32767);
        if (!number)
            return false;
        if (key == "DSPWIDTH")
            r.DspWidth = qint16(std::clamp(*number, 5400, 14000));
        else
            r.DspHeight = qint16(std::clamp(*number, 5010, 9000));
    } else if (key == "WINSTATE") {
        if (value == "MAX")
            r.WinStateMax = true;
    } else if (key == "BUSYTIMING") {
        if (value.size() == 1 || value.size() == 2) {
            const auto seconds = RoundHalfEven(LeadingNumber(value), -1000, 1000);
            const bool known =
                seconds && (*seconds == 5 || *seconds == 10 || *seconds == 15 || *seconds == 20 || *seconds == 30);
            r.BusyTiming = known ? *seconds : 10;
        }
    } else if (key == "LANIP") {
        readLanIp(value, r.LanIp);
    } else if (const int com = deviceKeyIndex(key, "COM", 4); com >= 0) {
        // Device paths keep their case: Linux file names are case-sensitive.
        r.ComDevice[com] = QString::fromUtf8(rawValue);
    } else if (const int lpt = deviceKeyIndex(key, "LPT", 3); lpt >= 0) {
        r.LptDevice[lpt] = QString::fromUtf8(rawValue);
    } else if (key == "COMDSR") {
        if (value == "IGNORE")
            r.ComIgnoreDsr = true;
        else if (value == "CHECK")
            r.ComIgnoreDsr = false;
    } else if (key == "NVCLEARKEY") {
        // The printer takes the key as printable ASCII; any other byte would go out as a command.
        const QByteArray key = QByteArray::fromHex(value);
        const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
        if (value.size() == 2 * SettingsRecord::NVClearKeySize && key.size() == SettingsRecord::NVClearKeySize &&
            isHexText(value) && printable)
            r.NVClearKey = key;
    } else if (key == "PICTUREDOTS") {
        r.PictureDots = DotChoiceFromSetting(value).value_or(DotChoice{});
    } else if (key == "PICTUREFIT") {
        bool ok = false;
        const int width = value.toInt(&ok);
        r.PictureFit = ok && value.size() <= 3 && PictureFit::valid(width) ? width : PictureFit::Natural;
    } else if (key == "SHOWDOTS") {
        r.ShowDots = value == "ON";
    } else if (key == "PRINTERCOMMANDS") {
        // Anything but a known name reads as the set every printer of old takes.
        r.PrinterCommands = value == "GRAPHICS" ? PrinterCommandSet::Graphics : PrinterCommandSet::BitImage;
    } else if (key == "CONFIRMBYPRINTER") {
        if (value == "ON")
            r.ConfirmByPrinter = true;
        else if (value == "OFF")
            r.ConfirmByPrinter = false;
    } else if (key == "ASKPRINTERSTATE") {
        if (value == "ON")
            r.AskPrinterState = true;
        else if (value == "OFF")
            r.AskPrinterState = false;
    } else if (key == "HISTORY") {
        // Paths and addresses keep their case.
        r.History = QString::fromUtf8(rawValue).trimmed();
    } else if (key.startsWith("RECENT")) {
        // Recent1 to Recent8, in that order; a path keeps its case and its blanks inside.
        bool ok = false;
        const int n = key.mid(6).toInt(&ok);
        const QString path = QString::fromUtf8(rawValue).trimmed();
        if (ok && n >= 1 && n <= 8 && !path.isEmpty() && r.RecentFiles.size() < 8 && !r.RecentFiles.contains(path))
            r.RecentFiles.append(path);
    } else if (key == "NVWRITESPERDAY") {
        bool ok = false;
        const int n = value.toInt(&ok);
        r.NVWritesPerDay = ok && n >= 1 && n <= 1000 ? n : SettingsRecord{}.NVWritesPerDay;
    } else if (key == "LANSENDPORT") {
        if (value.size() >= 1 && value.size() <= 4) {
            const auto port = RoundHalfEven(LeadingNumber(value), -32768, 32767);
            if (!port)
                return false;
            r.LanSendPort = *port;
        }
    }
    return true;
}

} // namespace

double LeadingNumber(QStringView text)
{
    return leadingNumberOf(text.toLatin1());
}

double LeadingNumber(QByteArrayView text)
{
    return leadingNumberOf(text);
}

std::optional<int> RoundHalfEven(double value, int low, int high)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(oldMode);
    if (rounded < low || rounded > high)
        return std::nullopt;
    return int(rounded);
}

SettingsReadResult ReadSettings(QIODevice& in, SettingsRecord& record)
{
    LineReader lines(in);
    QByteArray line;
    if (!lines.next(line))
        return {lines.failed() ? SettingsReadResult::Outcome::NoFile : SettingsReadResult::Outcome::NotSettings, 0};
    if (!isHeader(line))
        return {SettingsReadResult::Outcome::NotSettings, 0};

    int number = 1;
    while (lines.next(line)) {
        ++number;
        if (!applyLine(line, record))
            return {SettingsReadResult::Outcome::Stopped, number};
    }
    if (lines.failed())
        return {SettingsReadResult::Outcome::Stopped, number + 1};
    return {SettingsReadResult::Outcome::Complete, 0};
}

SettingsReadResult ReadSettingsFile(const QString& path, SettingsRecord& record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {SettingsReadResult::Outcome::NoFile, 0};
    return ReadSettings(file, record);
}

QByteArray SettingsFileText(const SettingsSnapshot& s)
{
    const SettingsRecord& r = s.record;
    QByteArray out;
    auto line = [&out](const QByteArray& text) { out += text + "\r\n"; };

    line("Quellomandrite    " + s.today.toString(QStringLiteral("MM-dd-yyyy")).toLatin1());
    line(QByteArray("Interface=") + (r.IfType == 2 ? "P" : r.IfType == 3 ? "L" : "R"));
    if (r.ComPort != 1)
        line("COMPort=" + QByteArray::number(r.ComPort));
    if (r.LptPort != 1)
        line("LPTPort=" + QByteArray::number(r.LptPort));
    if (r.ComBaud != 19200)
        line("COMBaud=" + QByteArray::number(r.ComBaud));
    if (r.ComDataBits != 8 && r.ComParity != 0 && r.ComStopBits != 1) {
        const char parity = r.ComParity == 1 ? 'O' : r.ComParity == 2 ? 'E' : 'N';
        line("COMSet=" + QByteArray(1, parity) + QByteArray::number(r.ComDataBits) + QByteArray::number(r.ComStopBits) +
             (r.ComFlow ? "X" : "N"));
    }
    if (r.LanIp != SettingsRecord{}.LanIp) {
        line("LANIP=" + QByteArray::number(r.LanIp[0]) + '.' + QByteArray::number(r.LanIp[1]) + '.' +
             QByteArray::number(r.LanIp[2]) + '.' + QByteArray::number(r.LanIp[3]));
    }
    if (r.LanSendPort != 9100)
        line("LANSendPort=" + QByteArray(r.LanSendPort < 0 ? "" : " ") + QByteArray::number(r.LanSendPort));
    if (s.imgWidth != 256 && s.imgHeight != 192) {
        line("BIWidth=" + QByteArray::number(s.imgWidth));
        line("BIHeight=" + QByteArray::number(s.imgHeight));
    }
    if (s.normalWidthTwips != 8010 && s.normalHeightTwips != 5550) {
        line("DspWidth=" + QByteArray::number(s.normalWidthTwips));
        line("DspHeight=" + QByteArray::number(s.normalHeightTwips));
    }
    if (r.WinStateMax)
        line("WinState=MAX");
    if (r.BusyTiming != 10)
        line("BusyTiming= " + QByteArray::number(r.BusyTiming));
    for (int i = 0; i < int(r.ComDevice.size()); ++i) {
        if (!r.ComDevice[i].isEmpty())
            line("COM" + QByteArray::number(i + 1) + "Device=" + r.ComDevice[i].toUtf8());
    }
    for (int i = 0; i < int(r.LptDevice.size()); ++i) {
        if (!r.LptDevice[i].isEmpty())
            line("LPT" + QByteArray::number(i + 1) + "Device=" + r.LptDevice[i].toUtf8());
    }
    if (r.ComIgnoreDsr)
        line("COMDSR=Ignore");
    if (r.NVClearKey != SettingsRecord{}.NVClearKey)
        line("NVClearKey=" + r.NVClearKey.toHex().toUpper());
    if (r.PictureDots != DotChoice{})
        line("PictureDots=" + DotChoiceSetting(r.PictureDots));
    if (r.PictureFit != PictureFit::Natural)
        line("PictureFit=" + QByteArray::number(r.PictureFit));
    if (r.ShowDots)
        line("ShowDots=On");
    if (r.PrinterCommands == PrinterCommandSet::Graphics)
        line("PrinterCommands=Graphics");
    if (r.ConfirmByPrinter)
        line("ConfirmByPrinter=On");
    if (!r.AskPrinterState)
        line("AskPrinterState=Off");
    if (!r.History.isEmpty())
        line("History=" + r.History.toUtf8());
    if (r.NVWritesPerDay != SettingsRecord{}.NVWritesPerDay)
        line("NVWritesPerDay=" + QByteArray::number(r.NVWritesPerDay));
    int recent = 0;
    for (const QString& path : r.RecentFiles) {
        // A line holds one path: one that would break the line, or that blanks at its ends would
        // change, is not kept.
        if (recent == 8 || path.contains(u'\n') || path.contains(u'\r') || path.trimmed() != path || path.isEmpty())
            continue;
        line("Recent" + QByteArray::number(++recent) + "=" + path.toUtf8());
    }
    return out;
}

bool WriteSettingsFile(const QString& path, const SettingsSnapshot& snapshot, QString* error)
{
    return WriteFileAtomically(path, SettingsFileText(snapshot), error);
}
