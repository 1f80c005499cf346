#pragma once

#include "bitimage/BitImage.h"

#include <QRgb>

#include <functional>

class Canvas;

// What a pixel pass tells the progress bar: its maximum when the pass starts, then the counter of
// the pass's outer loop, in order.
struct PassProgress
{
    std::function<void(int maximum)> begin;
    std::function<void(int value)> step;

    void start(int maximum) const
    {
        if (begin)
            begin(maximum);
    }
    void at(int value) const
    {
        if (step)
            step(value);
    }
};

// The edits work on dot (x, y) of the bit image, the canvas pixel under frame position (x, y): the
// flips, turns and rescales first align the canvas origin with the canvas offset and leave it so.
// A position the canvas does not cover reads as a white dot and takes no write. Dots are written
// pure black (0x000000) or pure white (0xFFFFFF).
namespace EditPixels {

inline constexpr QRgb Black = 0xff000000;
inline constexpr QRgb White = 0xffffffff;

// Every canvas pixel, inside the frame or not, becomes its colour's bitwise complement.
void Reverse(Canvas& canvas);

// Mirror left to right; outer loop: the column x of each pair, 0 to width / 2 - 1.
void TurnHorizontal(Canvas& canvas, int width, int height, const PassProgress& progress = {});
// Mirror top to bottom; outer loop: the row y of each pair, 0 to height / 2 - 1.
void TurnVertical(Canvas& canvas, int width, int height, const PassProgress& progress = {});
// Both at once; outer loop as TurnHorizontal.
void Turn180(Canvas& canvas, int width, int height, const PassProgress& progress = {});

enum class QuarterTurn {
    Ninety,     // counter-clockwise: new dot (X, Y) is old dot (width - 1 - Y, X)
    TwoSeventy, // clockwise: new dot (X, Y) is old dot (Y, height - 1 - X)
};

// A quarter turn makes the height the width, so both must be valid widths.
bool QuarterTurnFits(int width, int height);

// First pass of a quarter turn: the dots of the bit image, column by column (outer loop: x).
// Empty when the size does not fit a quarter turn.
BitImage ReadDotColumns(Canvas& canvas, int width, int height, const PassProgress& progress = {});
// Second pass, on a cleared canvas: draws the black dots of the turned image (outer loop: the
// counter i of the new columns, 0 to before.height - 1).
void DrawQuarterTurn(Canvas& canvas, const BitImage& before, QuarterTurn turn, const PassProgress& progress = {});

// Colours every position of the rectangle from drawing coordinate (left, top) to (right, bottom),
// both corners included, that the canvas covers.
void Fill(Canvas& canvas, int left, int top, int right, int bottom, QRgb color);

} // namespace EditPixels
