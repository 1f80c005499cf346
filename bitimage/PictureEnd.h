#pragma once

#include <QByteArrayView>

// Whether a picture file holds all that its own structure announces. Image decoders fill in what a
// cut-short file lacks (the BMP reader leaves the missing rows black, the JPEG and GIF readers stop
// quietly where the data ends), so a file cut by an interrupted copy or download would otherwise
// open as a plausible but wrong picture and be saved as dots.
//
// Each format is followed through its own framing, never by searching for end bytes (a JPEG's
// embedded thumbnail carries an end marker of its own):
// - BMP: the pixel data that the header's offset, width, height and bit count call for; for RLE
//   data the end-of-bitmap code or the last row's end;
// - PNG: the chunks up to and including IEND;
// - JPEG: the segments and entropy-coded scans up to the EOI marker;
// - GIF: the blocks and sub-blocks up to the trailer;
// - icon and cursor: every image the directory lists, by its offset and size.
// Bytes after a complete picture are allowed. A file in none of these formats is not judged here.
namespace PictureEnd {

enum class Judgement {
    Whole,      // all that the structure announces is there
    CutShort,   // the file ends before the picture does
    Impossible, // the header gives sizes no file can hold (a BMP of 2^31 rows)
    NotJudged,  // none of the formats above, or broken in a way the decoder explains better
};

Judgement judge(QByteArrayView file);

// True when file starts as one of the formats above but ends before that format's end.
inline bool isCutShort(QByteArrayView file)
{
    return judge(file) == Judgement::CutShort;
}

} // namespace PictureEnd
