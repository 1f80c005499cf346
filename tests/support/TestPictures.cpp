#include "TestPictures.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageWriter>

namespace TestPictures {

QImage pattern(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            QRgb color = x < width / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            if (y == 0)
                color = qRgb(255, 0, 0);
            else if (y == height - 1)
                color = qRgb(0, 0, 255);
            picture.setPixel(x, y, color);
        }
    }
    return picture;
}

namespace {

// LZW without compression: a clear code before the code table would need wider codes, so every
// code stays 9 bits and is a literal colour index.
QByteArray literalLzw(const QByteArray& indices)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    auto put = [&](int code) {
        buffer |= quint32(code) << bits;
        bits += 9;
        while (bits >= 8) {
            out.append(char(buffer & 0xff));
            buffer >>= 8;
            bits -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (char index : indices) {
        if (sinceClear == 250) {
            put(256);
            sinceClear = 0;
        }
        put(uchar(index));
        ++sinceClear;
    }
    put(257);
    if (bits > 0)
        out.append(char(buffer & 0xff));
    return out;
}

void appendLittle16(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

} // namespace

QByteArray gif(const QImage& picture)
{
    QList<QRgb> palette;
    QHash<QRgb, int> indexOf;
    QByteArray indices;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb color = picture.pixel(x, y) | 0xff000000;
            auto it = indexOf.find(color);
            if (it == indexOf.end()) {
                it = indexOf.insert(color, int(palette.size()));
                palette.append(color);
            }
            indices.append(char(it.value()));
        }
    }
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    appendLittle16(out, picture.width());
    appendLittle16(out, picture.height());
    out.append(char(0xF7)); // global colour table of 256 entries
    out.append('\0');
    out.append('\0');
    for (QRgb color : palette) {
        out.append(char(qRed(color)));
        out.append(char(qGreen(color)));
        out.append(char(qBlue(color)));
    }
    out.append(',');
    appendLittle16(out, 0);
    appendLittle16(out, 0);
    appendLittle16(out, picture.width());
    appendLittle16(out, picture.height());
    out.append('\0');
    out.append(char(8)); // minimum code size
    const QByteArray data = literalLzw(indices);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    return out;
}

QByteArray encoded(const QImage& picture, const QByteArray& format)
{
    if (format == "gif")
        return gif(picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray writerFormat = format == "cur" ? QByteArray("ico") : format;
    QImageWriter writer(&buffer, writerFormat);
    if (!writer.write(picture))
        return {};
    if (format == "cur")
        bytes[2] = 2; // an icon directory of type 2 is a cursor
    return bytes;
}

bool write(const QImage& picture, const QString& path, const QByteArray& format)
{
    const QByteArray bytes = encoded(picture, format);
    if (bytes.isEmpty())
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

namespace {

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    appendBigEndian(png, quint32(data.size()));
    const QByteArray body = QByteArray(type) + data;
    png += body;
    appendBigEndian(png, crc32(body));
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
class BitWriter
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    QByteArray finish()
    {
        if (used_ > 0)
            out_.append(char(current_));
        return out_;
    }

private:
    void bit(quint32 b)
    {
        current_ |= b << used_;
        if (++used_ == 8) {
            out_.append(char(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    QByteArray out_;
    quint32 current_ = 0;
    int used_ = 0;
};

} // namespace

QByteArray blackPng(int width, int height)
{
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header += QByteArray("\x08\x00\x00\x00\x00", 5); // 8-bit grey, deflate, no filter choice, no interlace

    // Every row is its filter byte 0 and width zeros: one literal zero, then copies of 258 bytes
    // from one byte back, in a single block of the fixed codes.
    const qint64 total = qint64(height) * (width + 1);
    BitWriter w;
    w.bits(1, 1); // last block
    w.bits(1, 2); // fixed codes
    const auto literal = [&w](int value) { w.code(quint32(0x30 + value), 8); };
    literal(0);
    qint64 left = total - 1;
    for (; left >= 258; left -= 258) {
        w.code(0xC5, 8); // length 258 (code 285)
        w.code(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        literal(0);
    w.code(0, 7); // end of block
    QByteArray zlib("\x78\x01", 2);
    zlib += w.finish();
    appendBigEndian(zlib, (quint32(total % 65521) << 16) | 1u); // Adler-32 of zeros

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

bool writeGreyPngRows(const QString& path, int width, int height, const std::function<void(int y, uchar* line)>& row)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uchar> line(static_cast<size_t>(width));
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)))
        ok = false;
    else if (ok) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            row(y, line.data());
            png_write_row(png, line.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

} // namespace TestPictures
