#include "edit/Rescale.h"

#include "edit/FrameDots.h"

#include <array>
#include <vector>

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

// How many of the positions before position in a group of 8 are kept.
int keptBefore(int index, int position)
{
    int count = 0;
    for (int p = 0; p < position; ++p)
        count += int(!((Dropped[size_t(index)] >> p) & 1u));
    return count;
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
    const int width = std::max(size.width(), 0);
    const int height = std::max(size.height(), 0);
    const int h = request.horizontal;
    const int v = request.vertical;
    std::vector<std::uint8_t> source(static_cast<size_t>(width)), kept(static_cast<size_t>(width));

    progress.start(width);
    if (validReduction(h)) {
        // The kept columns of a band land side by side, after those of the bands before it. A
        // dropped column would only be overwritten by the next one, or by the fill when it is last.
        std::vector<int> keptAt;
        InBands(width, progress, [&](int first, int end) {
            const int target = first / 8 * Kept[size_t(h)] + keptBefore(h, first % 8);
            keptAt.clear();
            for (int i = first; i < end; ++i) {
                if (Keeps(h, i))
                    keptAt.push_back(i - first);
            }
            const int count = int(keptAt.size());
            for (int y = 0; y < height; ++y) {
                if (!dots.coversRow(y))
                    continue;
                dots.read(y, first, end, source.data());
                for (int c = 0; c < count; ++c)
                    kept[size_t(c)] = source[size_t(keptAt[size_t(c)])];
                dots.write(y, target, target + count, kept.data());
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
            if (dots.coversRow(d)) {
                dots.read(y, 0, width, source.data());
                dots.write(d, 0, width, source.data());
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
    return {width, height};
}

QSize Expand(Canvas& canvas, QSize size, const Request& request, const PassProgress& progress)
{
    canvas.alignOriginToOffset();
    const FrameDots dots(canvas);
    const int width = std::max(size.width(), 0);
    const int height = std::max(size.height(), 0);
    const int h = request.horizontal;
    const int v = request.vertical;

    const Factor f = ExpansionFactor(validExpansion(h) ? h : 0);
    const int n = expandedCount(width, f);
    progress.start(n + 1);
    int newWidth = width;
    if (validExpansion(h)) {
        std::vector<std::uint8_t> source(static_cast<size_t>(n) + 1), expanded(static_cast<size_t>(n) + 1);
        std::vector<int> from(static_cast<size_t>(n) + 1);
        // Counter k writes destination column n - k from column floor((n - k) / f), which lies left
        // of it: a band reads all its sources before it writes, and the bands go right to left.
        InBands(n, progress, [&](int first, int end) {
            const int low = n - end + 1;
            const int high = n - first;
            if (!dots.coversColumns(low, high + 1))
                return;
            const int sourceLow = sourceOf(low, f);
            const int sourceHigh = sourceOf(high, f);
            for (int d = low; d <= high; ++d)
                from[size_t(d - low)] = sourceOf(d, f) - sourceLow;
            for (int y = 0; y < height; ++y) {
                if (!dots.coversRow(y))
                    continue;
                dots.read(y, sourceLow, sourceHigh + 1, source.data());
                for (int t = 0; t <= high - low; ++t)
                    expanded[size_t(t)] = source[size_t(from[size_t(t)])];
                dots.write(y, low, high + 1, expanded.data());
            }
        });
        newWidth = std::min(BitImageLimits::MaxWidth, roundUpTo8(n));
    }

    const Factor g = ExpansionFactor(validExpansion(v) ? v : 0);
    const int m = expandedCount(height, g);
    progress.start(m + 1);
    int newHeight = height;
    if (validExpansion(v)) {
        std::vector<std::uint8_t> row(static_cast<size_t>(newWidth));
        for (int k = 0; k < m; ++k) {
            progress.at(k);
            const int e = m - k;
            if (!dots.coversRow(e))
                continue;
            dots.read(sourceOf(e, g), 0, newWidth, row.data());
            dots.write(e, 0, newWidth, row.data());
        }
        newHeight = std::min(BitImageLimits::MaxHeight, roundUpTo8(m));
    }

    return request.changeSize ? QSize(newWidth, newHeight) : QSize(width, height);
}

} // namespace Rescale
