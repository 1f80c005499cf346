#pragma once

#include "bitimage/PictureDots.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QIODevice;

// The printer command set: the bit image commands (FS q, FS p, GS *, GS /) or the graphics
// commands (GS ( L / GS 8 L, GS v 0) that newer printers take in their place.
enum class PrinterCommandSet : quint8 { BitImage, Graphics };

// The persistent settings, with their defaults. Field names follow the settings file's keys.
struct SettingsRecord
{
    quint8 IfType = 1;  // 1 serial, 2 parallel, 3 LAN
    quint8 ComPort = 1; // COM1: to COM4:
    quint8 LptPort = 1; // LPT1: to LPT3:
    QString ComSettings = QStringLiteral("19200,N,8,1");
    qint32 ComBaud = 19200;
    quint8 ComParity = 0; // 0 none, 1 odd, 2 even
    quint8 ComDataBits = 8;
    quint8 ComStopBits = 1;
    quint8 ComFlow = 0;  // 0 DTR/DSR, 1 Xon/Xoff
    int BusyTiming = 10; // seconds
    qint16 BIWidth = 256;
    qint16 BIHeight = 192;
    qint16 DspWidth = 8010;  // twips
    qint16 DspHeight = 5550; // twips
    std::array<quint8, 4> LanIp{192, 168, 1, 1};
    // The settings file and the dialog keep it to four characters; the command-line tool may name
    // any TCP port.
    qint32 LanSendPort = 9100;
    bool WinStateMax = false;
    bool OutputToFile = false;
    // The devices behind COM1: to COM4: and LPT1: to LPT3:; empty means the usual device.
    std::array<QString, 4> ComDevice{};
    std::array<QString, 3> LptDevice{};
    // Some serial devices (USB adapters, pseudo-terminals) cannot report DSR. Set, the program
    // sends without waiting for it.
    bool ComIgnoreDsr = false;
    // The 19 printable characters that a printer asks for after ESC Z before it clears its NV bit
    // image area. Kept here so that a printer with another key needs only a settings change.
    QByteArray NVClearKey = QByteArrayLiteral("ORVANE-NV-CLEAR-KEY");
    static constexpr qsizetype NVClearKeySize = 19;
    // How an opened picture becomes dots, its fit to the paper (0 natural size, else a width in
    // dots) and whether the frame shows the dots rather than the picture's colours.
    DotChoice PictureDots;
    int PictureFit = 0;
    bool ShowDots = false;
    PrinterCommandSet PrinterCommands = PrinterCommandSet::BitImage;
    // Each operation over TCP or serial ends by asking the printer for its paper sensor (GS r 1)
    // and is done only when it answers: the answer comes after the printer has worked through
    // everything sent before it. Off, the bit image set sends exactly what it always sent.
    bool ConfirmByPrinter = false;
    // Before an operation writes over TCP or serial, the printer is asked its real-time status
    // (DLE EOT 1, 2 and 4), which it answers even while off line: one that is off line, out of paper
    // or has its cover open is not written to. Off for printers that answer nothing.
    bool AskPrinterState = true;
    // Where the send history is kept: empty for history.sqlite in the work folder, else a file or
    // a postgresql://USER@HOST[:PORT]/DB address (its password from ~/.pgpass, never from here).
    QString History;
    // The NV guard: how many NV writes a printer may have in a day before the program asks.
    int NVWritesPerDay = 10;
    // File > Open Recent: the last pictures and bit image files opened, newest first, at most 8.
    QStringList RecentFiles;

    bool operator==(const SettingsRecord&) const = default;
};

inline constexpr auto SettingsFileName = "Quellomandrite.Ini";

// The leading decimal number of a text: blanks skipped, then sign, digits, decimal point and
// exponent as far as they go. 0 when the text does not start with a number.
double LeadingNumber(QStringView text);
double LeadingNumber(QByteArrayView text);

// Rounds to the nearest whole number, halves to the even neighbour; nothing when the result
// does not fit [low, high].
std::optional<int> RoundHalfEven(double value, int low, int high);

struct SettingsReadResult
{
    enum class Outcome {
        NoFile,      // missing or unreadable: defaults stay
        NotSettings, // the first line is not our header: nothing used
        Complete,    // read to the end
        Stopped,     // a failure ended the reading; earlier lines count
    };
    Outcome outcome = Outcome::NoFile;
    int stoppedAtLine = 0; // 1-based line number for Stopped
};

// Reads key=value lines into record, which holds the defaults (or whatever the caller had).
SettingsReadResult ReadSettings(QIODevice& in, SettingsRecord& record);
SettingsReadResult ReadSettingsFile(const QString& path, SettingsRecord& record);

// What the settings file records besides the record itself.
struct SettingsSnapshot
{
    SettingsRecord record;
    int imgWidth = 256; // the current bit image, which the next start recreates
    int imgHeight = 192;
    int normalWidthTwips = 8010; // the window's normal (not maximised) size
    int normalHeightTwips = 5550;
    QDate today;
};

QByteArray SettingsFileText(const SettingsSnapshot& snapshot);

// Writes the whole file or nothing: the old file stays as it was when any step fails.
bool WriteSettingsFile(const QString& path, const SettingsSnapshot& snapshot, QString* error = nullptr);
