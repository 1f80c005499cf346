#include "bitimage/PictureEnd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace PictureEnd {

namespace {

// What following a format's framing found. NotJudged: the bytes break the format's rules in a way
// that is not an early end; the decoder gives its own reason for those.
// Impossible: sizes whose pixel data no file could hold.
enum class Verdict { Complete, CutShort, Impossible, NotJudged };

struct Bytes
{
    QByteArrayView data;

    qint64 size() const { return data.size(); }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= size() - count; }
    quint8 u8(qint64 at) const { return quint8(data[at]); }
    quint32 u16le(qint64 at) const { return u8(at) | quint32(u8(at + 1)) << 8; }
    quint32 u32le(qint64 at) const { return u16le(at) | u16le(at + 2) << 16; }
    quint32 u16be(qint64 at) const { return quint32(u8(at)) << 8 | u8(at + 1); }
    quint32 u32be(qint64 at) const
    {
        return quint32(u8(at)) << 24 | quint32(u8(at + 1)) << 16 | quint32(u8(at + 2)) << 8 | u8(at + 3);
    }
    bool startsWith(QByteArrayView prefix) const { return data.startsWith(prefix); }
};

// ---- BMP ----------------------------------------------------------------------------------

// RLE8 or RLE4 codes from at: complete at the end-of-bitmap code or at the end of the last row.
Verdict bmpRle(const Bytes& b, qint64 at, qint64 rows, bool rle4)
{
    qint64 row = 0;
    while (b.has(at, 2)) {
        const quint8 count = b.u8(at);
        const quint8 code = b.u8(at + 1);
        at += 2;
        if (count > 0)
            continue;    // an encoded run
        if (code == 0) { // end of line
            if (++row >= rows)
                return Verdict::Complete;
        } else if (code == 1) { // end of bitmap
            return Verdict::Complete;
        } else if (code == 2) { // delta
            if (!b.has(at, 2))
                return Verdict::CutShort;
            row += b.u8(at + 1);
            at += 2;
            if (row >= rows)
                return Verdict::Complete;
        } else { // absolute run, padded to a whole word
            const qint64 bytes = rle4 ? (code + 1) / 2 : code;
            at += bytes + (bytes & 1);
        }
    }
    return Verdict::CutShort;
}

Verdict bmp(const Bytes& b)
{
    constexpr qint64 FileHeader = 14;
    if (!b.has(0, FileHeader + 4))
        return Verdict::CutShort;
    const qint64 offset = b.u32le(10);
    const qint64 infoSize = b.u32le(FileHeader);
    // The header sizes that exist; anything else is not a BMP that lost its end.
    if (infoSize != 12 && infoSize != 16 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 &&
        infoSize != 108 && infoSize != 124)
        return Verdict::NotJudged;
    if (!b.has(0, FileHeader + infoSize))
        return Verdict::CutShort;

    qint64 width = 0;
    qint64 height = 0;
    quint32 bitCount = 0;
    quint32 compression = 0;
    qint64 imageSize = 0;
    if (infoSize == 12) { // the oldest header: 16-bit sides
        width = b.u16le(18);
        height = b.u16le(20);
        bitCount = b.u16le(24);
    } else {
        width = qint32(b.u32le(18));
        const qint32 rows = qint32(b.u32le(22));
        // Negative: rows stored top-down; there is no top-down count for the most negative value.
        if (rows == std::numeric_limits<qint32>::min())
            return Verdict::Impossible;
        height = std::abs(qint64(rows));
        bitCount = b.u16le(28);
        if (infoSize >= 20)
            compression = b.u32le(30);
        if (infoSize >= 24)
            imageSize = b.u32le(34);
    }
    if (width <= 0 || height <= 0)
        return Verdict::NotJudged;

    switch (compression) {
    case 0: // uncompressed rows, or rows with colour masks
    case 3:
    case 6: {
        if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
            bitCount != 32)
            return Verdict::NotJudged;
        // At most 2^31 - 1 dots of 32 bits: no overflow here. The product with the height may
        // overflow, so it is compared by division.
        const qint64 rowBytes = (width * bitCount + 31) / 32 * 4;
        if (rowBytes > std::numeric_limits<qint64>::max() / height)
            return Verdict::Impossible;
        if (!b.has(offset, 0))
            return Verdict::CutShort;
        return rowBytes <= (b.size() - offset) / height ? Verdict::Complete : Verdict::CutShort;
    }
    case 1:
    case 2:
        if (!b.has(offset, 0))
            return Verdict::CutShort;
        return bmpRle(b, offset, height, compression == 2);
    case 4: // a JPEG or PNG inside: the header gives its size
    case 5:
        return b.has(offset, imageSize) ? Verdict::Complete : Verdict::CutShort;
    default:
        return Verdict::NotJudged;
    }
}

// ---- PNG ----------------------------------------------------------------------------------

Verdict png(const Bytes& b)
{
    qint64 at = 8;
    while (b.has(at, 8)) {
        const qint64 length = b.u32be(at);
        if (!b.has(at, 12 + length))
            return Verdict::CutShort;
        if (b.data.sliced(at + 4, 4) == QByteArrayView("IEND"))
            return Verdict::Complete;
        at += 12 + length;
    }
    return Verdict::CutShort;
}

// ---- JPEG ---------------------------------------------------------------------------------

bool isRestart(quint8 marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// The entropy-coded data of a scan from at; where the marker that ends it starts (its 0xFF), or
// nothing when the file ends first. Inside the data 0xFF is followed by 0x00 (a stuffed byte) or
// a restart marker.
std::optional<qint64> jpegScanEnd(const Bytes& b, qint64 at)
{
    const char* const begin = b.data.data();
    const char* const end = begin + b.size();
    const char* p = begin + at;
    while (true) {
        p = static_cast<const char*>(std::memchr(p, 0xFF, size_t(end - p)));
        if (!p)
            return std::nullopt;
        const char* next = p + 1;
        while (next < end && quint8(*next) == 0xFF)
            ++next;
        if (next == end)
            return std::nullopt;
        if (*next == 0 || isRestart(quint8(*next))) {
            p = next + 1;
            continue;
        }
        return next - 1 - begin;
    }
}

Verdict jpeg(const Bytes& b)
{
    qint64 at = 2;
    while (true) {
        // Bytes between segments are not allowed, but decoders skip them to the next marker.
        while (b.has(at, 1) && b.u8(at) != 0xFF)
            ++at;
        while (b.has(at, 1) && b.u8(at) == 0xFF) // fill bytes
            ++at;
        if (!b.has(at, 1))
            return Verdict::CutShort;
        const quint8 marker = b.u8(at++);
        if (marker == 0xD9) // end of image
            return Verdict::Complete;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || isRestart(marker))
            continue; // markers without a segment
        if (!b.has(at, 2))
            return Verdict::CutShort;
        const qint64 length = b.u16be(at);
        if (length < 2)
            return Verdict::NotJudged;
        if (!b.has(at, length))
            return Verdict::CutShort;
        at += length;
        if (marker == 0xDA) { // start of scan: its coded data follows the segment
            const std::optional<qint64> end = jpegScanEnd(b, at);
            if (!end)
                return Verdict::CutShort;
            at = *end;
        }
    }
}

// ---- GIF ----------------------------------------------------------------------------------

// A chain of data sub-blocks from at, ended by an empty one; where the chain ends, or nothing when
// the file ends first.
std::optional<qint64> gifSubBlocks(const Bytes& b, qint64 at)
{
    while (b.has(at, 1)) {
        const quint8 size = b.u8(at++);
        if (size == 0)
            return at;
        if (!b.has(at, size))
            return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

qint64 gifColourTableSize(quint8 packed)
{
    return packed & 0x80 ? 3 * (qint64(2) << (packed & 7)) : 0;
}

Verdict gif(const Bytes& b)
{
    if (!b.has(0, 13))
        return Verdict::CutShort;
    qint64 at = 13 + gifColourTableSize(b.u8(10));
    while (b.has(at, 1)) {
        const quint8 introducer = b.u8(at);
        if (introducer == 0x3B) // trailer
            return Verdict::Complete;
        std::optional<qint64> next;
        if (introducer == 0x21) { // extension: label, then its sub-blocks
            if (b.has(at, 2))
                next = gifSubBlocks(b, at + 2);
        } else if (introducer == 0x2C) { // image: descriptor, colour table, code size, data
            if (b.has(at, 10)) {
                const qint64 data = at + 10 + gifColourTableSize(b.u8(at + 9));
                if (b.has(data, 1))
                    next = gifSubBlocks(b, data + 1);
            }
        } else {
            return Verdict::NotJudged;
        }
        if (!next)
            return Verdict::CutShort;
        at = *next;
    }
    return Verdict::CutShort;
}

// ---- Icon and cursor ----------------------------------------------------------------------

Verdict iconDirectory(const Bytes& b)
{
    if (!b.has(0, 6))
        return Verdict::CutShort;
    const qint64 count = b.u16le(4);
    if (count == 0)
        return Verdict::NotJudged;
    if (!b.has(6, 16 * count))
        return Verdict::CutShort;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = 6 + 16 * i;
        if (!b.has(b.u32le(entry + 12), b.u32le(entry + 8)))
            return Verdict::CutShort;
    }
    return Verdict::Complete;
}

} // namespace

Judgement judge(QByteArrayView file)
{
    const Bytes b{file};
    Verdict verdict = Verdict::NotJudged;
    if (b.startsWith("BM"))
        verdict = bmp(b);
    else if (b.startsWith("\x89PNG\r\n\x1a\n"))
        verdict = png(b);
    else if (b.startsWith("\xFF\xD8\xFF"))
        verdict = jpeg(b);
    else if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        verdict = gif(b);
    else if (b.startsWith(QByteArrayView("\0\0\1\0", 4)) || b.startsWith(QByteArrayView("\0\0\2\0", 4)))
        verdict = iconDirectory(b);
    switch (verdict) {
    case Verdict::Complete:
        return Judgement::Whole;
    case Verdict::CutShort:
        return Judgement::CutShort;
    case Verdict::Impossible:
        return Judgement::Impossible;
    case Verdict::NotJudged:
        break;
    }
    return Judgement::NotJudged;
}

} // namespace PictureEnd
