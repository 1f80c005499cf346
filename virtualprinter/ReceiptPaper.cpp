#include "virtualprinter/ReceiptPaper.h"

#include "bitimage/BitImage.h"
#include "virtualprinter/DotImage.h"
#include "virtualprinter/NvStore.h"

#include <algorithm>
#include <cstring>

void ReceiptPaper::drawDots(const DotImage& dots)
{
    if (!drawing_) {
        for (int y = 0; y < dots.height() && !inked_; ++y) {
            const uchar* from = dots.row(y);
            inked_ = std::any_of(from, from + dots.stride(), [](uchar b) { return b != 0; });
        }
        return;
    }
    const int rows = std::min(dots.height(), maxHeight_ - fed_);
    if (rows <= 0)
        return;
    reserve(fed_ + rows);
    const int bytes = std::min(stride_, dots.stride());
    for (int y = 0; y < rows; ++y) {
        uchar* to = bits_.data() + size_t(fed_ + y) * size_t(stride_);
        const uchar* from = dots.row(y);
        for (int i = 0; i < bytes; ++i) {
            to[i] |= from[i];
            inked_ = inked_ || from[i] != 0;
        }
    }
}

void ReceiptPaper::drawRed(const DotImage& dots)
{
    bool any = false;
    for (int y = 0; y < dots.height() && !any; ++y) {
        const uchar* from = dots.row(y);
        any = std::any_of(from, from + dots.stride(), [](uchar b) { return b != 0; });
    }
    if (!any)
        return;
    inked_ = true;
    if (!drawing_)
        return;
    const int rows = std::min(dots.height(), maxHeight_ - fed_);
    if (rows <= 0)
        return;
    reserve(fed_ + rows);
    red_.resize(bits_.size());
    const int bytes = std::min(stride_, dots.stride());
    for (int y = 0; y < rows; ++y) {
        uchar* to = red_.data() + size_t(fed_ + y) * size_t(stride_);
        const uchar* from = dots.row(y);
        for (int i = 0; i < bytes; ++i)
            to[i] |= from[i];
    }
}

void ReceiptPaper::drawRaster(const NvGraphic& graphic, int scaleX, int scaleY, int left)
{
    if (!drawing_) {
        inked_ = true; // close enough for paper that is only counted
        return;
    }
    reserve(fed_ + graphic.height * scaleY);
    const int rowBytes = graphic.rowBytes();
    const int columns = std::clamp((width_ - left + scaleX - 1) / scaleX, 0, graphic.width);
    const auto* data = reinterpret_cast<const uchar*>(graphic.rows.constData());
    for (int y = 0; y < graphic.height; ++y) {
        const uchar* row = data + qsizetype(y) * rowBytes;
        for (int x = 0; x < columns; ++x) {
            if (!((row[x / 8] >> (7 - x % 8)) & 1))
                continue;
            for (int dx = 0; dx < scaleX; ++dx) {
                const int px = left + x * scaleX + dx;
                if (px >= width_)
                    break;
                for (int dy = 0; dy < scaleY; ++dy)
                    set(px, fed_ + y * scaleY + dy);
            }
        }
    }
}

void ReceiptPaper::drawImage(const BitImage& image, int scaleX, int scaleY, int left)
{
    if (!drawing_) {
        inked_ = true;
        return;
    }
    reserve(fed_ + image.height * scaleY);
    const int perColumn = image.bytesPerColumn();
    const int columns = std::clamp((width_ - left + scaleX - 1) / scaleX, 0, image.width);
    const auto* data = reinterpret_cast<const uchar*>(image.columns.constData());
    for (int cx = 0; cx < columns; ++cx) {
        const uchar* column = data + qsizetype(cx) * perColumn;
        for (int j = 0; j < perColumn; ++j) {
            if (column[j] == 0)
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (!((column[j] >> (7 - bit)) & 1))
                    continue;
                const int top = fed_ + (j * 8 + bit) * scaleY;
                for (int dx = 0; dx < scaleX; ++dx) {
                    const int x = left + cx * scaleX + dx;
                    if (x >= width_)
                        break;
                    for (int dy = 0; dy < scaleY; ++dy)
                        set(x, top + dy);
                }
            }
        }
    }
}

QImage ReceiptPaper::take()
{
    inked_ = false;
    if (!drawing_ || fed_ == 0) {
        fed_ = 0;
        bits_ = {};
        red_ = {};
        return {};
    }
    reserve(fed_);
    if (!red_.empty()) {
        // Black over red where both were drawn, as the black layer prints last.
        QImage image(width_, fed_, QImage::Format_Indexed8);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0)});
        for (int y = 0; y < fed_; ++y) {
            uchar* to = image.scanLine(y);
            const uchar* black = bits_.data() + qsizetype(y) * stride_;
            const uchar* red = red_.data() + qsizetype(y) * stride_;
            for (int x = 0; x < width_; ++x) {
                const uchar bit = uchar(0x80 >> (x % 8));
                to[x] = (black[x / 8] & bit) ? 1 : (red[x / 8] & bit) ? 2 : 0;
            }
        }
        bits_ = {};
        red_ = {};
        fed_ = 0;
        return image;
    }
    QImage image(width_, fed_, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Rows are padded to whole words; fill() would leave the padding as it came.
    std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    reserve(fed_);
    for (int y = 0; y < fed_; ++y)
        std::memcpy(image.scanLine(y), bits_.data() + qsizetype(y) * stride_, size_t(stride_));
    bits_ = {};
    fed_ = 0;
    return image;
}

void ReceiptPaper::reserve(int rows)
{
    const size_t needed = size_t(rows) * size_t(stride_);
    const size_t most = size_t(maxHeight_) * size_t(stride_);
    if (bits_.size() < needed)
        bits_.resize(std::max(needed, std::min(bits_.size() * 2, most)));
    if (!red_.empty() && red_.size() < bits_.size())
        red_.resize(bits_.size());
}
