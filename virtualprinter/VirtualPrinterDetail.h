#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>

// Bytes, limits and report wording shared by the files of the virtual printer's reader.
namespace VirtualPrinterDetail {

inline constexpr uchar BEL = 0x07;
inline constexpr uchar HT = 0x09;
inline constexpr uchar LF = 0x0A;
inline constexpr uchar FF = 0x0C;
inline constexpr uchar CR = 0x0D;
inline constexpr uchar SO = 0x0E;
inline constexpr uchar DC4 = 0x14;
inline constexpr uchar ESC = 0x1B;
inline constexpr uchar GS = 0x1D;
inline constexpr uchar FS = 0x1C;
inline constexpr uchar DLE = 0x10;
inline constexpr uchar EOT = 0x04;
inline constexpr uchar ENQ = 0x05;
inline constexpr uchar ACK = 0x06;
inline constexpr uchar NAK = 0x15;
inline constexpr uchar CAN = 0x18;

// The head of a GS ( L body that tells what it is: m fn and, for a definition, a kc1 kc2 b xL xH
// yL yH c.
inline constexpr int GraphicsHeadMost = 11;
inline constexpr int KeysPerBlock = 40;
// What GS v 0 may print, as printers document it: bytes across and rows.
inline constexpr int RasterMaxRowBytes = 1024;
inline constexpr int RasterMaxRows = 4095;
// Status bytes carry fixed bits by which a host tells them apart: DLE EOT answers 0xx1xx10, the
// first byte of automatic status 0xx1xx00, its other bytes and GS r answers 0xx0xxxx.
inline constexpr uchar RealTimeFixed = 0x12;
inline constexpr uchar StatusBackFixed = 0x10;
inline constexpr uchar PaperPresent = 0x00;
// GS a n: the status items, bits 0 to 3 (drawer, on-line/off-line, error, paper sensor).
inline constexpr int StatusBackAllItems = 0x0F;

inline QString keyText(QByteArrayView key)
{
    return QString::fromLatin1(key.toByteArray());
}

// Keys in the report: printable ones as they are, anything else in hex.
inline QString shownKey(QByteArrayView key)
{
    const bool printable =
        std::all_of(key.begin(), key.end(), [](char c) { return uchar(c) >= 0x20 && uchar(c) <= 0x7e; });
    return printable ? QStringLiteral("\"%1\"").arg(keyText(key))
                     : QString::fromLatin1(key.toByteArray().toHex(' ').toUpper());
}

// Bytes of an unknown run shown in its report line, and image sizes listed for one FS q.
inline constexpr int UnknownShown = 16;
inline constexpr int SizesShown = 8;
inline constexpr int TextPreviewChars = 60;
inline constexpr int ProblemsShown = 4;
// Data of a sized command (GS ( k) kept for its handler: a QR code's data and its three head
// bytes. The rest of a longer one is read and dropped.
inline constexpr qsizetype SizedKept = 7092 + 16;
inline constexpr int QrDataMost = 7089;
inline constexpr int BarcodeDataMost = 255;

inline constexpr const char* ModeNames[] = {"normal", "double width", "double height", "quadruple"};

inline QString hexBytes(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

inline QString byteCount(qint64 n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

inline QString sizeText(int width, int height)
{
    return QStringLiteral("%1 x %2 dots").arg(width).arg(height);
}

// Compares without stopping at the first difference, so the time taken tells nothing of the key.
inline bool sameKey(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    uchar diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

inline void wipe(QByteArray& bytes)
{
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

} // namespace VirtualPrinterDetail
