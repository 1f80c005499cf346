#pragma once

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

// A small picture of printer dots, one bit each, black set: what a text line, a barcode or a QR
// code becomes before it goes onto the paper. Reading or writing outside it does nothing, so a
// piece that runs past the paper is cut at its edge.
class DotImage final
{
public:
    DotImage() = default;
    DotImage(int width, int height)
        : width_(std::max(0, width))
        , height_(std::max(0, height))
        , stride_((width_ + 7) / 8)
        , bits_(size_t(stride_) * size_t(height_), 0)
    {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }

    bool dot(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return false;
        return (bits_[index(x, y)] >> (7 - x % 8)) & 1;
    }

    void set(int x, int y, bool black = true)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return;
        const unsigned char bit = (unsigned char)(0x80 >> (x % 8));
        if (black)
            bits_[index(x, y)] |= bit;
        else
            bits_[index(x, y)] &= (unsigned char)~bit;
    }

    void fill(int x, int y, int w, int h, bool black = true)
    {
        const int x0 = std::max(0, x);
        const int y0 = std::max(0, y);
        const int x1 = std::min(width_, x + w);
        const int y1 = std::min(height_, y + h);
        for (int yy = y0; yy < y1; ++yy) {
            for (int xx = x0; xx < x1; ++xx)
                set(xx, yy, black);
        }
    }

    // Puts the black dots of another picture here with its top left corner at (x, y).
    void draw(const DotImage& other, int x, int y)
    {
        for (int yy = 0; yy < other.height_; ++yy) {
            if (y + yy < 0 || y + yy >= height_)
                continue;
            const unsigned char* from = other.row(yy);
            for (int b = 0; b < other.stride_; ++b) {
                const unsigned char byte = from[b];
                if (byte == 0)
                    continue; // most of a receipt is white
                for (int bit = 0; bit < 8; ++bit) {
                    if ((byte >> (7 - bit)) & 1)
                        set(x + b * 8 + bit, y + yy);
                }
            }
        }
    }

    // One row as bytes, bit 7 the leftmost dot.
    const unsigned char* row(int y) const { return bits_.data() + size_t(y) * size_t(stride_); }
    int stride() const { return stride_; }

    QImage toImage() const
    {
        QImage image(width_, height_, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
        for (int y = 0; y < height_; ++y)
            std::memcpy(image.scanLine(y), row(y), size_t(stride_));
        return image;
    }

    // Rows of '#' (black) and '.' (white), as tests write pictures by hand.
    QStringList art() const
    {
        QStringList rows;
        for (int y = 0; y < height_; ++y) {
            QString line(width_, QLatin1Char('.'));
            for (int x = 0; x < width_; ++x) {
                if (dot(x, y))
                    line[x] = QLatin1Char('#');
            }
            rows.append(line);
        }
        return rows;
    }

private:
    size_t index(int x, int y) const { return size_t(y) * size_t(stride_) + size_t(x / 8); }

    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::vector<unsigned char> bits_;
};
