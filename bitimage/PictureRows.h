#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Pictures read a row at a time, through libpng for PNG and straight from the file's rows for
// uncompressed BMP. With a fit the rows go into the fit's averaging as they come (PictureShrinker),
// so memory follows the fitted size, not the picture's: a print-resolution export of 20000 x 20000
// dots fits the paper in a few megabytes. Without a fit the picture is held whole, within the
// decode limit.
//
// Failures land in the result: the file ending before the picture does (cutShort), a picture too
// large to hold whole without a fit (tooLarge, with its size), or the decoder's reason. Nothing is
// printed: libpng's messages come back as the error text.
struct PictureRowsResult
{
    QImage picture; // null on failure
    QString error;
    QSize size; // the picture's own size, once the header was read
    bool cutShort = false;
    bool tooLarge = false;
    bool notJudged = false; // not a form read here (an interlaced PNG too large to hold whole is one)

    bool ok() const { return !picture.isNull(); }
};

namespace PictureRows {

// Whether head (the file's first bytes) starts a PNG.
bool isPng(QByteArrayView head);

// Reads a PNG from device. fitWidth as for LoadPicture (PictureFit::Natural keeps the natural
// size, which is refused as tooLarge when its ARGB32 pixels take more than limitBytes). An
// interlaced PNG needs all its rows before any is final; it is held whole within limitBytes and
// then fitted.
PictureRowsResult readPng(QIODevice& device, int fitWidth, qint64 limitBytes);

// Whether head starts a BMP whose rows readBmp reads: uncompressed 1, 4, 8, 24 or 32 bits per
// dot (32 without colour masks), header of 40 bytes or more.
bool isRowBmp(QByteArrayView head);

// Reads such a BMP from device, fitted to fitWidth (not Natural), a row at a time in the file's
// own order of rows, top-down or bottom-up: memory follows the fitted size.
PictureRowsResult readBmp(QIODevice& device, int fitWidth);

} // namespace PictureRows
