#pragma once

#include "bitimage/Canvas.h"
#include "edit/EditPixels.h"

#include <algorithm>
#include <cstdint>

// The dots of the bit image on the canvas's scan lines: dot (x, y) is the pixel at drawing
// coordinate (x, y). Rows and columns the canvas does not cover read white (there is no picture
// there) and take no writes, so no edit can write outside the canvas. Dots travel as bytes, 1 for black and 0 for white.
class FrameDots final
{
public:
    explicit FrameDots(Canvas& canvas)
        : bits_(canvas.pixels().bits())
        , bytesPerLine_(canvas.pixels().bytesPerLine())
        , originX_(canvas.CanvasOrigin.x())
        , originY_(canvas.CanvasOrigin.y())
    {}

    // Dots first to end - 1 of row y into out.
    void read(int y, int first, int end, std::uint8_t* out) const
    {
        const QRgb* line = row(y);
        const auto [begin, stop] = covered(first, end);
        if (!line || begin >= stop) {
            std::fill(out, out + (end - first), std::uint8_t(0));
            return;
        }
        std::fill(out, out + (begin - first), std::uint8_t(0));
        const QRgb* pixel = line + (begin - originX_);
        std::uint8_t* dot = out + (begin - first);
        for (int i = 0, n = stop - begin; i < n; ++i) {
            const QRgb p = pixel[i];
            // The colour value 0x00BBGGRR compared as IsBlackDot does.
            const std::uint32_t value = ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
            dot[i] = std::uint8_t(value < 0x808080u);
        }
        std::fill(out + (stop - first), out + (end - first), std::uint8_t(0));
    }

    // Dots first to end - 1 of row y from in, pure black or pure white.
    void write(int y, int first, int end, const std::uint8_t* in) const
    {
        forCovered(y, first, end, in, [](QRgb& pixel, std::uint32_t black) {
            pixel = EditPixels::White ^ (black & (EditPixels::White ^ EditPixels::Black));
        });
    }

    // Only the black dots of in; the others keep their colour.
    void writeBlack(int y, int first, int end, const std::uint8_t* in) const
    {
        forCovered(y, first, end, in,
                   [](QRgb& pixel, std::uint32_t black) { pixel = (EditPixels::Black & black) | (pixel & ~black); });
    }

    void fill(int y, int first, int end, QRgb color) const
    {
        QRgb* line = row(y);
        const auto [begin, stop] = covered(first, end);
        if (line && begin < stop)
            std::fill(line + (begin - originX_), line + (stop - originX_), color);
    }

    bool coversRow(int y) const { return row(y) != nullptr; }

    // Whether the canvas covers any of columns first to end - 1.
    bool coversColumns(int first, int end) const
    {
        const auto [begin, stop] = covered(first, end);
        return begin < stop;
    }

private:
    // Runs put(pixel, mask) over the covered pixels of dots first to end - 1 of row y, the mask all
    // ones for a black dot of in and zero for a white one.
    template <typename Put> void forCovered(int y, int first, int end, const std::uint8_t* in, Put&& put) const
    {
        QRgb* line = row(y);
        const auto [begin, stop] = covered(first, end);
        if (!line || begin >= stop)
            return;
        QRgb* pixel = line + (begin - originX_);
        const std::uint8_t* dot = in + (begin - first);
        for (int i = 0, n = stop - begin; i < n; ++i)
            put(pixel[i], std::uint32_t(-std::int32_t(dot[i])));
    }

    // The scan line of dot row y, or nullptr where the canvas does not reach.
    QRgb* row(int y) const
    {
        const int line = y - originY_;
        if (line < 0 || line >= Canvas::Height)
            return nullptr;
        return reinterpret_cast<QRgb*>(bits_ + qsizetype(line) * bytesPerLine_);
    }

    // The part of columns [first, end) that the canvas covers.
    std::pair<int, int> covered(int first, int end) const
    {
        const int begin = std::max(first, originX_);
        const int stop = std::min(end, originX_ + Canvas::Width);
        return {begin, std::max(begin, stop)};
    }

    uchar* bits_;
    qsizetype bytesPerLine_;
    int originX_;
    int originY_;
};

// Runs an outer loop of count passes in bands of neighbouring passes, so that the work runs along
// scan lines; each pass's counter is reported before its band is worked. work(first, end) does
// passes first to end - 1.
template <typename Work> void InBands(int count, const PassProgress& progress, Work&& work)
{
    constexpr int Band = 128;
    for (int first = 0; first < count; first += Band) {
        const int end = std::min(count, first + Band);
        for (int k = first; k < end; ++k)
            progress.at(k);
        work(first, end);
    }
}
