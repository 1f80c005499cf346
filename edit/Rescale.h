#pragma once

#include "edit/EditPixels.h"

#include <QSize>
#include <QString>

class Canvas;

// Reduction drops whole columns and rows by a fixed pattern in every group of 8; expansion repeats
// them by nearest-neighbour sampling. Both work on the canvas in place and return the new size.
namespace Rescale {

inline constexpr int ReductionCount = 5; // 100.0 % to 50.0 %
inline constexpr int ExpansionCount = 8; // 100.0 % to 400.0 %

// The list items: " 100.0%", "  87.5%", ... and " 100.0%", " 112.5%", ...; empty out of range.
QString ReductionItem(int index);
QString ExpansionItem(int index);

// Columns or rows kept out of every 8 at a reduction index: 8, 7, 6, 5, 4.
int KeptOfEight(int index);
// Whether position i mod 8 of a group is kept at a reduction index.
bool Keeps(int index, int position);

// The expansion factor at an index as a fraction: 1, 9/8, 5/4, 3/2, 2, 5/2, 3, 4.
struct Factor
{
    int numerator;
    int denominator;
};
Factor ExpansionFactor(int index);

// An index of 0, or one out of range, means no pass in that direction.
struct Request
{
    int horizontal = 0;
    int vertical = 0;
    bool changeSize = true;
};

// Packs the kept columns, then the kept rows, at the top left; the area they free takes fillColor.
// The new size is the kept count rounded up to a multiple of 8, at least 24. Without changeSize the
// part of the frame beyond that rounded size turns white and the size stays. Progress: the
// horizontal pass (maximum width), then the vertical pass (maximum height).
QSize Reduce(Canvas& canvas, QSize size, const Request& request, QRgb fillColor, const PassProgress& progress = {});

// Repeats columns, then rows, from the right and the bottom so that each source is read before
// anything is written over it. The new size is the expanded size rounded up to a multiple of 8,
// at most 832 x 2000. Without changeSize the size stays and the frame shows the top-left part.
// Progress: the horizontal pass (maximum N + 1), then the vertical pass (maximum M + 1).
QSize Expand(Canvas& canvas, QSize size, const Request& request, const PassProgress& progress = {});

} // namespace Rescale
