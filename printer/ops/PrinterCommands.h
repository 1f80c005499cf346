#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// GS * x y: the download image header.
QString downloadHeader(int width, int height);
// Two line feeds, GS / m, eight line feeds.
QString downloadTrailer(int printSizeMode);

} // namespace PrinterCommands
