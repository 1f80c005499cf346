#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct BitImage;

// The printer commands this program sends, as hex text. Each builder gives exactly the bytes of
// one piece of a transfer; the transfers put the pieces together with their waits.
namespace PrinterCommands {

// Data bytes one NV batch may carry: an image goes in only while the total stays below it.
inline constexpr int NvBatchLimit = 255000;
// The most images the printer's NV memory takes at once, as the registration list allows.
inline constexpr int MaxNvImages = 20;

// Two upper-case hex digits of the low byte of value.
QString hexByte(int value);

// FS q n: the start of an NV batch of count images.
QString nvBatchHeader(int count);
// xL xH yL yH of an image record: width and height in units of 8 dots.
QString nvRecordHeader(int width, int height);
// Data bytes of an image of width x height dots.
int nvImageBytes(int width, int height);
// An 8 x 8 white image that stands in for one that does not fit, so the batch still holds as
// many records as its header announces.
QString nvFillerRecord();

// "01" and count as two decimal digits: images 1 to count.
QString printRange(int count);
// Feed, then for each image from first to last its caption line and FS p n m, then the feed and
// the cut. No image when first is above last, but still the feed and the cut.
QString nvPrint(int first, int last, int printSizeMode);

// The line printed before the clear: "NV BitImage area is cleared." and nine line feeds.
QString nvClearNotice();
// ESC Z and the printer's clear key.
QString nvClearCommand(const QByteArray& key);

// What GS * defines, in units of 8 x 8 dots: at most 255 across, 48 down and 1536 in all, as the
// printer makers' references give it; a model with less room gives its own. A printer ignores a
// larger definition and prints nothing for its GS /.
struct DownloadLimit
{
    int widthUnits = 255;
    int heightUnits = 48;
    int units = 1536;
};
// Whether GS * takes an image of width x height dots.
bool downloadFits(int width, int height, const DownloadLimit& limit = {});
// Why not, when it does not: the image's size and units against the limit, for the operator.
QString downloadTooLarge(int width, int height, const DownloadLimit& limit = {});

// GS * x y: the download image header.
QString downloadHeader(int width, int height);
// Two line feeds, GS / m, eight line feeds.
QString downloadTrailer(int printSizeMode);

// ---- The graphics set (GS ( L / GS 8 L, GS v 0) and the printer's status questions ----------
// These give bytes, not hex text: a definition of a tall image runs to hundreds of kilobytes.

// The most parameter bytes GS ( L carries; a longer definition goes as GS 8 L.
inline constexpr qint64 GraphicsShortBodyMax = 65535;
// Rows one GS v 0 prints at most; a taller image goes as several bands, top band first.
inline constexpr int RasterBandRows = 255;

// Key codes of NV graphics: two characters each from 0-9, A-Z, a-z.
bool validGraphicsKey(QStringView key);
// The key of registration list entry index (0-based): "01" to "20".
QString graphicsKey(int index);

// The image's dots row by row from the top, each row width / 8 bytes, the leftmost dot in bit 7.
QByteArray rasterRows(const BitImage& image);
// Function 67, raster format, one colour: GS ( L pL pH 30 43 30 kc1 kc2 01 xL xH yL yH 31 and rows
// (widthDots x heightDots dots, ceil(widthDots / 8) bytes a row); GS 8 L p1 p2 p3 p4 and the same
// body when the body exceeds GraphicsShortBodyMax.
QByteArray nvGraphicsDefine(QByteArrayView key, int widthDots, int heightDots, QByteArrayView rows);
QByteArray nvGraphicsDefine(QByteArrayView key, const BitImage& image);
// Bytes of the definition that come before the rows.
qsizetype nvGraphicsDefineHeaderSize(int widthDots, int heightDots);
// Function 69: prints the image under key; print size mode 0 to 3 gives x, y = 1 1, 2 1, 1 2, 2 2.
QByteArray nvGraphicsPrint(QByteArrayView key, int printSizeMode);
// Feed, then per key its caption line "NV Graphics = KEY" and function 69, then the feed and cut
// of the NV print.
QByteArray nvGraphicsPrintList(const QStringList& keys, int printSizeMode);
// Function 65: deletes every NV graphics image. Function 66: deletes the one under key.
QByteArray nvGraphicsDeleteAll();
QByteArray nvGraphicsDelete(QByteArrayView key);
// Functions 48, 51 and 64: total and remaining NV graphics capacity, key code list.
QByteArray nvGraphicsCapacityQuestion();
QByteArray nvGraphicsRemainingQuestion();
QByteArray nvGraphicsKeyListQuestion();
// The host's reply to a key list block: ACK, the next block please (or: done).
QByteArray acknowledge();
// NAK: the last block again please; CAN: the list ends here.
QByteArray negativeAcknowledge();
QByteArray cancel();
// GS v 0 m: the image in bands of at most RasterBandRows rows, m the print size mode.
QByteArray rasterImage(const BitImage& image, int printSizeMode);
// The download transfer's end in the graphics set: the feeds and cut around the printed image.
QByteArray rasterTrailer();

// DLE EOT n: real-time status, n = 1 printer, 2 off-line cause, 4 paper roll sensor.
QByteArray realTimeStatusQuestion(int n);
// GS r 1: paper sensor status, answered once everything before it has been worked through.
QByteArray paperSensorQuestion();

} // namespace PrinterCommands
