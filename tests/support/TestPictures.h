#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

// Pictures the tests make for themselves, in every format File > Open reads.
namespace TestPictures {

// width x height, left half black, right half white, with a red top row and a blue bottom row.
QImage pattern(int width, int height);

// Writes picture as format ("bmp", "jpg", "png", "ico", "cur", "gif"); false when it cannot.
bool write(const QImage& picture, const QString& path, const QByteArray& format);

// The file's bytes of picture in format (as write has them); empty when it cannot be encoded.
QByteArray encoded(const QImage& picture, const QByteArray& format);

// A GIF of a picture, palette of up to 256 colours, without compression.
QByteArray gif(const QImage& picture);

// A black 8-bit grey PNG of width x height, written out by hand so that it stays small whatever
// its size: its zlib stream is long runs of zeros. For pictures too large to decode.
QByteArray blackPng(int width, int height);

// Writes an 8-bit grey PNG of width x height a row at a time through libpng, never holding the
// picture: row(y, line) fills line's width bytes. False when the file cannot be written.
bool writeGreyPngRows(const QString& path, int width, int height, const std::function<void(int y, uchar* line)>& row);

} // namespace TestPictures
