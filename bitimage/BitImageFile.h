#pragma once

#include "bitimage/BitImage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

// The bit image file: CR LF text lines. Line 1 is the product name and a date, line 2 the size as
// width / 8 and height / 8 in two hex digits each ("2018" for 256 x 192), then one line per dot
// column from left to right with the column's bytes as hex pairs, top byte first.
namespace BitImageFileLimits {
// Files outside these sizes are refused before they are opened.
inline constexpr qint64 MinBytes = 100;
inline constexpr qint64 MaxBytes = 420000;
// At most this many column lines are read; anything after them is ignored.
inline constexpr int MaxColumnLines = BitImageLimits::MaxWidth;
} // namespace BitImageFileLimits

struct BitImageFileData
{
    BitImage dots;
    // The column lines exactly as they stand in the file, letter case and all: the printer
    // transfer sends these texts as they are.
    QStringList columnHex;
};

enum class BitImageFileError {
    None,
    Size,         // file shorter than MinBytes or longer than MaxBytes
    CannotOpen,   // missing, not a regular file, or unreadable
    Header,       // line 1 is not ours
    SizeLine,     // line 2 missing, not 4 characters, or a width or height out of range
    ColumnLength, // a column line of the wrong length
    ColumnCount,  // fewer or more column lines than the width
    Write,
};

struct BitImageReadResult
{
    BitImageFileError error = BitImageFileError::None;
    QString message; // for the user; empty when ok
    int line = 0;    // 1-based line the reading stopped at; 0 when the failure is not about one line
    BitImageFileData data;

    bool ok() const { return error == BitImageFileError::None; }
};

// Told the number of characters (bytes) read so far, once per column line.
using BitImageReadProgress = std::function<void(qint64 charactersRead)>;

// The format checks on bytes already in memory; lines may end in CR LF, CR or LF.
BitImageReadResult ParseBitImageFile(QByteArrayView bytes, const BitImageReadProgress& progress = {});
// Size bounds, then open, read and parse.
BitImageReadResult ReadBitImageFile(const QString& path, const BitImageReadProgress& progress = {});

// The column lines as written: upper-case hex, height / 4 characters each.
QStringList BitImageColumnHex(const BitImage& dots);
// The whole file. Empty when the image's size is not a valid bit image size.
QByteArray BitImageFileText(const BitImage& dots, const QDate& today);

// A file name without its four-character extension (".DAT", ".BMP"): the name the operator sees.
inline QString BitImageNameOf(const QString& fileName)
{
    return fileName.chopped(std::min<qsizetype>(4, fileName.size()));
}

// Writes the whole file or nothing: a failed write leaves any earlier file of that name as it was.
// On success columnHex, when given, receives the column lines written.
bool WriteBitImageFile(const QString& path, const BitImage& dots, const QDate& today, QString* error = nullptr,
                       QStringList* columnHex = nullptr);
