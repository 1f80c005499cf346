#include "edit/Rescale.h"

#include "edit/FrameDots.h"

#include <array>

namespace Rescale {

namespace {

constexpr std::array<int, ReductionCount> Kept{8, 7, 6, 5, 4};
// One bit per position of a group of 8, bit i set when position i is dropped.
constexpr std::array<unsigned, ReductionCount> Dropped{0x00, 1u << 5, (1u << 2) | (1u << 6),
                                                       (1u << 1) | (1u << 4) | (1u << 6),
                                                       (1u << 1) | (1u << 3) | (1u << 5) | (1u << 7)};
constexpr std::array<Factor, ExpansionCount> Factors{{{1, 1}, {9, 8}, {5, 4}, {3, 2}, {2, 1}, {5, 2}, {3, 1}, {4, 1}}};

bool validReduction(int index)
{
    return index > 0 && index < ReductionCount;
}

bool validExpansion(int index)
{
    return index > 0 && index < ExpansionCount;
}

int roundUpTo8(int n)
{
    return (n + 7) / 8 * 8;
}

// The reduced size of one side: the kept count, rounded up to a multiple of 8, at least 24.
int reducedSide(int side, int index)
{
    return std::max(BitImageLimits::MinSize, roundUpTo8(side / 8 * Kept[size_t(index)]));
}

// The expanded count of one side, rounded up to a whole number.
int expandedCount(int side, Factor f)
{
    return int((qint64(side) * f.numerator + f.denominator - 1) / f.denominator);
}

// The source column or row of destination d: floor(d / factor).
int sourceOf(int d, Factor f)
{
    return int(qint64(d) * f.denominator / f.numerator);
}

} // namespace

QString ReductionItem(int index)
{
    static const char* const items[ReductionCount] = {" 100.0%", "  87.5%", "  75.0%", "  62.5%", "  50.0%"};
    return index >= 0 && index < ReductionCount ? QLatin1String(items[index]) : QString();
}

QString ExpansionItem(int index)
{
    static const char* const items[ExpansionCount] = {" 100.0%", " 112.5%", " 125.0%", " 150.0%",
                                                      " 200.0%", " 250.0%", " 300.0%", " 400.0%"};
    return index >= 0 && index < ExpansionCount ? QLatin1String(items[index]) : QString();
}

int KeptOfEight(int index)
{
    return index >= 0 && index < ReductionCount ? Kept[size_t(index)] : 8;
}

bool Keeps(int index, int position)
{
    return !validReduction(index) || !((Dropped[size_t(index)] >> (position & 7)) & 1u);
}

Factor ExpansionFactor(int index)
{
    return index >= 0 && index < ExpansionCount ? Factors[size_t(index)] : Factor{1, 1};
}

QSize Reduce(Canvas& canvas, QSize size, const Request& request, QRgb fillColor, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int width = size.width();
    const int height = size.height();
    const int h = request.horizontal;
    const int v = request.vertical;

    progress.start(width);
    if (validReduction(h)) {
        // Source column i lands on the number of kept columns before it; a dropped column would
        // only be overwritten by the next one, or by the fill when it is the last.
        InBands(width, progress, [&](int first, int end) {
            for (int y = 0; y < height; ++y) {
                QRgb* line = dots.row(y);
                if (!line)
                    continue;
                int d = first / 8 * Kept[size_t(h)];
                for (int i = first / 8 * 8; i < end; ++i) {
                    if (!Keeps(h, i))
                        continue;
                    if (i >= first)
                        dots.putDot(line, d, dots.black(line, i));
                    ++d;
                }
            }
        });
        EditPixels::Fill(canvas, width / 8 * Kept[size_t(h)], 0, width - 1, height - 1, fillColor);
    }

    progress.start(height);
    if (validReduction(v)) {
        int d = 0;
        for (int y = 0; y < height; ++y) {
            progress.at(y);
            if (!Keeps(v, y))
                continue;
            const QRgb* source = dots.row(y);
            if (QRgb* target = dots.row(d)) {
                for (int x = 0; x < width; ++x)
                    dots.putDot(target, x, dots.black(source, x));
            }
            ++d;
        }
        EditPixels::Fill(canvas, 0, d, width - 1, height - 1, fillColor);
    }

    const int newWidth = validReduction(h) ? reducedSide(width, h) : width;
    const int newHeight = validReduction(v) ? reducedSide(height, v) : height;
    if (request.changeSize)
        return {newWidth, newHeight};
    // The reduced image stays at the top left of the unchanged frame, with white around it.
    EditPixels::Fill(canvas, newWidth, 0, width, height, EditPixels::White);
    EditPixels::Fill(canvas, 0, newHeight, width, height, EditPixels::White);
    return size;
}

QSize Expand(Canvas& canvas, QSize size, const Request& request, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int width = size.width();
    const int height = size.height();
    const int h = request.horizontal;
    const int v = request.vertical;

    const Factor f = ExpansionFactor(validExpansion(h) ? h : 0);
    const int n = expandedCount(width, f);
    progress.start(n + 1);
    int newWidth = width;
    if (validExpansion(h)) {
        // Destination d runs from n down to 1 (counter n - d); its source lies left of it.
        InBands(n, progress, [&](int first, int end) {
            for (int y = 0; y < height; ++y) {
                QRgb* line = dots.row(y);
                if (!line)
                    continue;
                for (int k = first; k < end; ++k) {
                    const int d = n - k;
                    if (dots.covers(d))
                        dots.putDot(line, d, dots.black(line, sourceOf(d, f)));
                }
            }
        });
        newWidth = std::min(BitImageLimits::MaxWidth, roundUpTo8(n));
    }

    const Factor g = ExpansionFactor(validExpansion(v) ? v : 0);
    const int m = expandedCount(height, g);
    progress.start(m + 1);
    int newHeight = height;
    if (validExpansion(v)) {
        for (int k = 0; k < m; ++k) {
            progress.at(k);
            const int e = m - k;
            QRgb* target = dots.row(e);
            if (!target)
                continue;
            const QRgb* source = dots.row(sourceOf(e, g));
            for (int x = 0; x < newWidth; ++x)
                dots.putDot(target, x, dots.black(source, x));
        }
        newHeight = std::min(BitImageLimits::MaxHeight, roundUpTo8(m));
    }

    return request.changeSize ? QSize(newWidth, newHeight) : size;
}

} // namespace Rescale
