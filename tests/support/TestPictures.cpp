#include "TestPictures.h"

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

} // namespace TestPictures
