#include "edit/EditPixels.h"

#include "edit/FrameDots.h"

namespace EditPixels {

void Reverse(Canvas& canvas)
{
    canvas.pixels().invertPixels(QImage::InvertRgb);
}

void TurnHorizontal(Canvas& canvas, int width, int height, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int pairs = width / 2;
    progress.start(pairs);
    InBands(pairs, progress, [&](int first, int end) {
        for (int y = 0; y < height; ++y) {
            QRgb* line = dots.row(y);
            if (!line)
                continue;
            for (int x = first; x < end; ++x) {
                const int mirror = width - 1 - x;
                const bool a = dots.black(line, x);
                const bool b = dots.black(line, mirror);
                dots.putDot(line, x, b);
                dots.putDot(line, mirror, a);
            }
        }
    });
}

void TurnVertical(Canvas& canvas, int width, int height, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int pairs = height / 2;
    progress.start(pairs);
    for (int y = 0; y < pairs; ++y) {
        progress.at(y);
        QRgb* top = dots.row(y);
        QRgb* bottom = dots.row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const bool a = dots.black(top, x);
            const bool b = dots.black(bottom, x);
            dots.putDot(top, x, b);
            dots.putDot(bottom, x, a);
        }
    }
}

void Turn180(Canvas& canvas, int width, int height, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int pairs = width / 2;
    progress.start(pairs);
    InBands(pairs, progress, [&](int first, int end) {
        for (int y = 0; y < height; ++y) {
            QRgb* line = dots.row(y);
            QRgb* opposite = dots.row(height - 1 - y);
            for (int x = first; x < end; ++x) {
                const int mirror = width - 1 - x;
                const bool a = dots.black(line, x);
                const bool b = dots.black(opposite, mirror);
                dots.putDot(line, x, b);
                dots.putDot(opposite, mirror, a);
            }
        }
    });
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
    InBands(width, progress, [&](int first, int end) {
        for (int y = 0; y < height; ++y) {
            const QRgb* line = dots.row(y);
            const uchar bit = uchar(0x80 >> (y % 8));
            uchar* byte = bytes + y / 8;
            for (int x = first; x < end; ++x) {
                if (dots.black(line, x))
                    byte[qsizetype(x) * bytesPerColumn] |= bit;
            }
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
    const int newWidth = height;
    const int newHeight = width;
    progress.start(newWidth);
    InBands(newWidth, progress, [&](int first, int end) {
        for (int y = 0; y < newHeight; ++y) {
            QRgb* line = dots.row(y);
            if (!line)
                continue;
            for (int i = first; i < end; ++i) {
                // Counter i walks the old rows: to the new column i, or from the right for 270.
                if (turn == QuarterTurn::Ninety) {
                    if (before.dot(width - 1 - y, i))
                        dots.put(line, i, Black);
                } else if (before.dot(y, i)) {
                    dots.put(line, newWidth - 1 - i, Black);
                }
            }
        }
    });
}

void Fill(Canvas& canvas, int left, int top, int right, int bottom, QRgb color)
{
    const FrameDots dots(canvas);
    const auto [begin, end] = dots.coveredColumns(left, right);
    for (int y = std::max(top, canvas.CanvasOrigin.y()); y <= bottom; ++y) {
        QRgb* line = dots.row(y);
        if (!line)
            break;
        for (int x = begin; x < end; ++x)
            dots.put(line, x, color);
    }
}

} // namespace EditPixels
