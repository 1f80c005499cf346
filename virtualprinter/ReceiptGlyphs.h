#pragma once

#include "virtualprinter/DotImage.h"

// The virtual printer's two character fonts, drawn from the one 5 x 9 dot grid of ReceiptFont so
// that every dot is fixed by our own tables: font A in cells of 12 x 24 dots (the grid doubled) and
// font B in cells of 9 x 17 (the grid's columns 1, 2, 1, 2, 1 dots wide and its rows 2, 2, 1 dots
// high in turn). Beyond ASCII: accented Latin letters are the base letter with its accent drawn
// above (or the cedilla below), a set of our own signs (currency, quotes, Greek and Nordic letters),
// box drawing and block characters spanning the whole cell so that they join. Anything else is
// drawn as a hollow box and said to have no glyph, so the caller can report it.
namespace ReceiptGlyphs {

enum class Font { A, B };

inline constexpr int cellWidth(Font font)
{
    return font == Font::A ? 12 : 9;
}
inline constexpr int cellHeight(Font font)
{
    return font == Font::A ? 24 : 17;
}

// Draws the character into a fresh cell. False when there is no glyph for it (the box is drawn).
bool draw(char32_t ch, Font font, DotImage& cell);

// The cell of a character, kept after its first drawing for printable ASCII, which is most of
// what receipts print. `found` as draw() returns it.
const DotImage& cell(char32_t ch, Font font, bool* found = nullptr);

// True when draw() has a glyph of its own for the character.
bool has(char32_t ch);

} // namespace ReceiptGlyphs
