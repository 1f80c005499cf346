#pragma once

#include "bitimage/Canvas.h"
#include "edit/EditPixels.h"

#include <algorithm>

// The dots of the bit image on the canvas's scan lines: dot (x, y) is the pixel at drawing
// coordinate (x, y). Rows and columns the canvas does not cover read black and take no writes, so
// no edit can write outside the canvas.
class FrameDots final
{
public:
    explicit FrameDots(Canvas& canvas)
        : bits_(canvas.pixels().bits())
        , bytesPerLine_(canvas.pixels().bytesPerLine())
        , originX_(canvas.CanvasOrigin.x())
        , originY_(canvas.CanvasOrigin.y())
    {}

    // The scan line of dot row y, or nullptr where the canvas does not reach.
    QRgb* row(int y) const
    {
        const int line = y - originY_;
        if (line < 0 || line >= Canvas::Height)
            return nullptr;
        return reinterpret_cast<QRgb*>(bits_ + qsizetype(line) * bytesPerLine_);
    }

    bool covers(int x) const { return x >= originX_ && x < originX_ + Canvas::Width; }

    bool black(const QRgb* line, int x) const
    {
        if (!line || !covers(x))
            return true;
        return Canvas::IsBlackDot(Canvas::colorValue(line[x - originX_]));
    }

    void put(QRgb* line, int x, QRgb color) const
    {
        if (line && covers(x))
            line[x - originX_] = color;
    }

    void putDot(QRgb* line, int x, bool black) const { put(line, x, black ? EditPixels::Black : EditPixels::White); }

    // The dot columns from first to last (inclusive) that the canvas covers, as [begin, end).
    std::pair<int, int> coveredColumns(int first, int last) const
    {
        const int begin = std::max(first, originX_);
        const int end = std::min(last + 1, originX_ + Canvas::Width);
        return {begin, std::max(begin, end)};
    }

private:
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
    constexpr int Band = 32;
    for (int first = 0; first < count; first += Band) {
        const int end = std::min(count, first + Band);
        for (int k = first; k < end; ++k)
            progress.at(k);
        work(first, end);
    }
}
