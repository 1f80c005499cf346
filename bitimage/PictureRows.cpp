#include "bitimage/PictureRows.h"

#include "bitimage/PictureDots.h"

#include <QIODevice>
#include <QSysInfo>

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace PictureRows {

namespace {

// What the libpng callbacks report back. Kept apart from the reading function's locals, which a
// long jump out of libpng would leave in an unspecified state.
struct PngState
{
    QIODevice* device = nullptr;
    bool endOfFile = false;
    QString message;
};

void pngRead(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    const qint64 got = state->device->read(reinterpret_cast<char*>(data), qint64(length));
    if (got != qint64(length)) {
        state->endOfFile = got >= 0;
        png_error(png, got < 0 ? "the file cannot be read" : "the file ends early");
    }
}

void pngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (state->message.isEmpty())
        state->message = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp)
{
    // Warnings (a bad CRC in an ancillary chunk, an unknown profile) do not stop the picture.
}

// Releases libpng's structures whichever way the reading ends.
struct PngReader
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The reading proper. Only trivially destructible locals may live between setjmp and the end of
// the reading, since png_error jumps back here past them; everything else is owned by the caller.
struct PngWork
{
    int fitWidth = 0;
    qint64 limitBytes = 0;
    PictureRowsResult result;
    std::unique_ptr<PictureShrinker> shrinker;
    std::vector<QRgb> row;
    QImage whole;
};

bool readPngRows(PngReader& reader, PngWork& work)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    work.result.size = QSize(int(width), int(height)); // libpng refuses sides above 2^31 - 1
    const png_byte colourType = png_get_color_type(png, info);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);

    // Every form becomes 8-bit BGRA in memory, which is ARGB32 on a little-endian machine and a
    // QRgb on any; 16-bit samples are rounded to 8 bits as QImage rounds them.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    } else {
        png_set_add_alpha(png, 0xff, PNG_FILLER_BEFORE);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const qint64 wholeBytes = qint64(width) * qint64(height) * 4;
    const bool fit = work.fitWidth != PictureFit::Natural;
    const QSize fitted = fit ? PictureFit::fittedSize(work.result.size, work.fitWidth) : QSize();
    const bool shrink = fit && fitted.width() <= int(width) && fitted.height() <= int(height);
    if (!shrink || passes > 1) {
        // Held whole: without a fit, when growing, or when interlaced.
        if (wholeBytes > work.limitBytes) {
            work.result.tooLarge = !fit;
            work.result.notJudged = fit;
            work.result.error = fit ? QStringLiteral("an interlaced PNG this large cannot be read a row at a time")
                                    : QStringLiteral("the picture is too large to hold whole");
            return false;
        }
        work.whole = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (work.whole.isNull()) {
            work.result.error = QStringLiteral("there is no memory for the picture");
            return false;
        }
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, work.whole.scanLine(int(y)), nullptr);
        }
    } else {
        work.shrinker = std::make_unique<PictureShrinker>(work.result.size, fitted);
        work.row.resize(width);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(work.row.data()), nullptr);
            work.shrinker->addRow(work.row.data());
        }
    }
    // Up to the end chunk: a file cut after its last row is still cut short.
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool isPng(QByteArrayView head)
{
    return head.startsWith("\x89PNG\r\n\x1a\n");
}

PictureRowsResult readPng(QIODevice& device, int fitWidth, qint64 limitBytes)
{
    PngState state;
    state.device = &device;
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (reader.png)
        reader.info = png_create_info_struct(reader.png);
    if (!reader.png || !reader.info) {
        PictureRowsResult failed;
        failed.error = QStringLiteral("there is no memory for the picture");
        return failed;
    }
    png_set_read_fn(reader.png, &state, pngRead);

    PngWork work;
    work.fitWidth = fitWidth;
    work.limitBytes = limitBytes;
    if (!readPngRows(reader, work)) {
        PictureRowsResult& r = work.result;
        if (state.endOfFile) {
            r.cutShort = true;
            r.error = QStringLiteral("the picture file is cut short");
        } else if (r.error.isEmpty()) {
            r.error = state.message;
        }
        r.picture = QImage();
        return r;
    }
    PictureRowsResult& r = work.result;
    if (work.shrinker)
        r.picture = work.shrinker->result();
    else if (fitWidth != PictureFit::Natural)
        r.picture = FitPicture(work.whole, PictureFit::fittedSize(r.size, fitWidth));
    else
        r.picture = std::move(work.whole);
    if (r.picture.isNull())
        r.error = QStringLiteral("The picture cannot be scaled.");
    return r;
}

namespace {

struct BmpHeader
{
    qint64 offset = 0;
    qint32 width = 0;
    qint32 height = 0; // negative: rows stored top-down
    int bits = 0;
    quint32 compression = 0;
    quint32 colours = 0;
    quint32 infoSize = 0;
};

quint32 little(QByteArrayView b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

std::optional<BmpHeader> bmpHeader(QByteArrayView head)
{
    if (head.size() < 14 + 40 || !head.startsWith("BM"))
        return std::nullopt;
    BmpHeader h;
    h.offset = little(head, 10, 4);
    h.infoSize = little(head, 14, 4);
    h.width = qint32(little(head, 18, 4));
    h.height = qint32(little(head, 22, 4));
    h.bits = int(little(head, 28, 2));
    h.compression = little(head, 30, 4);
    h.colours = little(head, 46, 4);
    if (h.infoSize < 40 || h.compression != 0 || h.width <= 0 || h.height == 0 ||
        h.height == std::numeric_limits<qint32>::min())
        return std::nullopt;
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24 && h.bits != 32)
        return std::nullopt;
    return h;
}

} // namespace

bool isRowBmp(QByteArrayView head)
{
    return bmpHeader(head).has_value();
}

PictureRowsResult readBmp(QIODevice& device, int fitWidth)
{
    PictureRowsResult r;
    const QByteArray head = device.peek(14 + 40);
    const std::optional<BmpHeader> h = bmpHeader(head);
    if (!h || fitWidth == PictureFit::Natural) {
        r.notJudged = true;
        r.error = QStringLiteral("this BMP cannot be read a row at a time");
        return r;
    }
    const int width = h->width;
    const int height = int(std::abs(qint64(h->height)));
    r.size = QSize(width, height);
    const qint64 rowBytes = (qint64(width) * h->bits + 31) / 32 * 4;
    // The colour table follows the header: 4 bytes an entry, as many as the header says (all the
    // bit count allows when it says 0).
    std::vector<QRgb> palette;
    if (h->bits <= 8) {
        const quint32 most = 1u << h->bits;
        const quint32 count = h->colours == 0 || h->colours > most ? most : h->colours;
        if (!device.seek(14 + h->infoSize)) {
            r.error = QStringLiteral("the picture file is cut short");
            r.cutShort = true;
            return r;
        }
        const QByteArray table = device.read(qint64(count) * 4);
        if (table.size() != qint64(count) * 4) {
            r.error = QStringLiteral("the picture file is cut short");
            r.cutShort = true;
            return r;
        }
        palette.assign(most, qRgb(0, 0, 0));
        for (quint32 i = 0; i < count; ++i)
            palette[i] = qRgb(quint8(table[4 * i + 2]), quint8(table[4 * i + 1]), quint8(table[4 * i]));
    }
    if (device.size() - h->offset < rowBytes * height || h->offset < 0) {
        r.error = QStringLiteral("the picture file is cut short");
        r.cutShort = true;
        return r;
    }
    const QSize fitted = PictureFit::fittedSize(r.size, fitWidth);
    if (fitted.width() > width || fitted.height() > height) {
        r.notJudged = true;
        r.error = QStringLiteral("this BMP cannot be read a row at a time");
        return r;
    }
    PictureShrinker shrinker(r.size, fitted);
    QByteArray raw(rowBytes, Qt::Uninitialized);
    std::vector<QRgb> line(static_cast<size_t>(width));
    const bool topDown = h->height < 0;
    for (int y = 0; y < height; ++y) {
        const qint64 fileRow = topDown ? y : height - 1 - y;
        if (!device.seek(h->offset + fileRow * rowBytes) || device.read(raw.data(), rowBytes) != rowBytes) {
            r.error = QStringLiteral("the picture file cannot be read");
            return r;
        }
        const auto* b = reinterpret_cast<const uchar*>(raw.constData());
        switch (h->bits) {
        case 32:
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = qRgb(b[4 * x + 2], b[4 * x + 1], b[4 * x]);
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = qRgb(b[3 * x + 2], b[3 * x + 1], b[3 * x]);
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = palette[b[x]];
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = palette[(b[x / 2] >> (x % 2 ? 0 : 4)) & 0x0f];
            break;
        case 1:
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = palette[(b[x / 8] >> (7 - x % 8)) & 1];
            break;
        }
        shrinker.addRow(line.data());
    }
    r.picture = shrinker.result();
    return r;
}

} // namespace PictureRows
