#include "edit/EditPixels.h"

#include "edit/FrameDots.h"

#include <vector>

namespace EditPixels {

namespace {

using Dots = std::vector<std::uint8_t>;

// Dot (column, row) of a bit image, from its column bytes.
bool dotOf(const uchar* columns, int bytesPerColumn, int column, int row)
{
    return (columns[qsizetype(column) * bytesPerColumn + row / 8] >> (7 - row % 8)) & 1;
}

// Swaps dot (x, y) with its mirror (width - 1 - x, y), or with (width - 1 - x, height - 1 - y)
// when the rows turn too: the left part of each row with the right part of its own or the
// opposite row. Outer loop: x, 0 to width / 2 - 1.
void mirrorColumns(Canvas& canvas, int width, int height, bool turnRows, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int pairs = std::max(width / 2, 0);
    progress.start(pairs);
    Dots left(static_cast<size_t>(pairs)), right(static_cast<size_t>(pairs)), out(static_cast<size_t>(pairs));
    InBands(pairs, progress, [&](int first, int end) {
        const int n = end - first;
        for (int y = 0; y < height; ++y) {
            const int mirrorRow = turnRows ? height - 1 - y : y;
            dots.read(y, first, end, left.data());
            dots.read(mirrorRow, width - end, width - first, right.data());
            for (int i = 0; i < n; ++i)
                out[size_t(i)] = right[size_t(n - 1 - i)];
            dots.write(y, first, end, out.data());
            for (int i = 0; i < n; ++i)
                out[size_t(i)] = left[size_t(n - 1 - i)];
            dots.write(mirrorRow, width - end, width - first, out.data());
        }
    });
}

} // namespace

void Reverse(Canvas& canvas)
{
    canvas.pixels().invertPixels(QImage::InvertRgb);
}

void TurnHorizontal(Canvas& canvas, int width, int height, const PassProgress& progress)
{
    mirrorColumns(canvas, width, height, false, progress);
}

void TurnVertical(Canvas& canvas, int width, int height, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int pairs = std::max(height / 2, 0);
    progress.start(pairs);
    Dots top(static_cast<size_t>(std::max(width, 0))), bottom(static_cast<size_t>(std::max(width, 0)));
    for (int y = 0; y < pairs; ++y) {
        progress.at(y);
        dots.read(y, 0, width, top.data());
        dots.read(height - 1 - y, 0, width, bottom.data());
        dots.write(y, 0, width, bottom.data());
        dots.write(height - 1 - y, 0, width, top.data());
    }
}

void Turn180(Canvas& canvas, int width, int height, const PassProgress& progress)
{
    mirrorColumns(canvas, width, height, true, progress);
}

bool QuarterTurnFits(int width, int height)
{
    return BitImageLimits::validWidth(width) && BitImageLimits::validWidth(height);
}

BitImage ReadDotColumns(Canvas& canvas, int width, int height, const PassProgress& progress)
{
    if (!QuarterTurnFits(width, height))
        return {};
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    BitImage columns(width, height);
    const int bytesPerColumn = columns.bytesPerColumn();
    uchar* bytes = reinterpret_cast<uchar*>(columns.columns.data());
    progress.start(width);
    Dots row(static_cast<size_t>(width));
    InBands(width, progress, [&](int first, int end) {
        for (int y = 0; y < height; ++y) {
            dots.read(y, first, end, row.data());
            const uchar bit = uchar(0x80 >> (y % 8));
            uchar* byte = bytes + y / 8;
            for (int x = first; x < end; ++x)
                byte[qsizetype(x) * bytesPerColumn] |= uchar(-int(row[size_t(x - first)])) & bit;
        }
    });
    return columns;
}

void DrawQuarterTurn(Canvas& canvas, const BitImage& before, QuarterTurn turn, const PassProgress& progress)
{
    const int width = before.width;
    const int height = before.height;
    if (!QuarterTurnFits(width, height) || before.columns.size() != qsizetype(width) * (height / 8))
        return;
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const uchar* columns = reinterpret_cast<const uchar*>(before.columns.constData());
    const int bytesPerColumn = before.bytesPerColumn();
    const int newWidth = height;
    const int newHeight = width;
    progress.start(newWidth);
    Dots row(static_cast<size_t>(newWidth));
    // Counter i walks the old rows: new column i for 90, new column newWidth - 1 - i for 270.
    InBands(newWidth, progress, [&](int first, int end) {
        const int n = end - first;
        for (int y = 0; y < newHeight; ++y) {
            if (turn == QuarterTurn::Ninety) {
                for (int t = 0; t < n; ++t)
                    row[size_t(t)] = dotOf(columns, bytesPerColumn, width - 1 - y, first + t);
                dots.writeBlack(y, first, end, row.data());
            } else {
                for (int t = 0; t < n; ++t)
                    row[size_t(t)] = dotOf(columns, bytesPerColumn, y, end - 1 - t);
                dots.writeBlack(y, newWidth - end, newWidth - first, row.data());
            }
        }
    });
}

void Fill(Canvas& canvas, int left, int top, int right, int bottom, QRgb color)
{
    const FrameDots dots(canvas);
    const int first = std::max(top, canvas.CanvasOrigin.y());
    const int last = std::min(bottom, canvas.CanvasOrigin.y() + Canvas::Height - 1);
    for (int y = first; y <= last; ++y)
        dots.fill(y, left, right + 1, color);
}

} // namespace EditPixels
