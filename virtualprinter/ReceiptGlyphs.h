#pragma once

#include "virtualprinter/DotImage.h"

// The virtual printer's character fonts, drawn from the one 5 x 9 dot grid of ReceiptFont so that
// every dot is fixed by our own tables. How the grid fills a cell follows from the cell's size: at
// least 12 dots wide its columns are doubled, narrower they are 1, 2, 1, 2, 1 dots wide in turn (8
// dots at least); at least 24 dots high its rows are doubled, lower they are 2, 2, 1 dots high in
// turn (16 dots at least). So font A in cells of 12 x 24 is the grid doubled, font B in 9 x 17 the
// narrow columns and low rows, and a font C in 9 x 24 the narrow columns and doubled rows. Beyond
// ASCII: accented Latin letters are the base letter with its accent drawn
// above (or the cedilla below), a set of our own signs (currency, quotes, Greek and Nordic letters),
// box drawing and block characters spanning the whole cell so that they join. Anything else is
// drawn as a hollow box and said to have no glyph, so the caller can report it.
namespace ReceiptGlyphs {

enum class Font { A, B, C };

// A font's character cell in dots; a width of 0 stands for a font the printer does not have.
struct CellSize
{
    int width = 0;
    int height = 0;

    bool present() const { return width > 0; }
    bool operator==(const CellSize&) const = default;
};

inline constexpr int MinCellWidth = 8;
inline constexpr int MinCellHeight = 16;

// The cells most printers give their fonts, and what a font is drawn in when nothing else is said.
inline constexpr CellSize standardCell(Font font)
{
    switch (font) {
    case Font::A:
        return {12, 24};
    case Font::B:
        return {9, 17};
    case Font::C:
        break;
    }
    return {9, 24};
}
inline constexpr int cellWidth(Font font)
{
    return standardCell(font).width;
}
inline constexpr int cellHeight(Font font)
{
    return standardCell(font).height;
}

// The fonts a printer has, each with its cell; fonts A and B always, font C on some printers.
struct FontCells
{
    CellSize a = standardCell(Font::A);
    CellSize b = standardCell(Font::B);
    CellSize c; // none

    CellSize of(Font font) const { return font == Font::A ? a : font == Font::B ? b : c; }
    bool has(Font font) const { return of(font).present(); }
    bool operator==(const FontCells&) const = default;
};

// Draws the character into a fresh cell of the font's standard size, or of the size given (at
// least MinCellWidth x MinCellHeight). False when there is no glyph for it (the box is drawn).
bool draw(char32_t ch, Font font, DotImage& cell);
bool draw(char32_t ch, CellSize size, DotImage& cell);

// The cell of a character, kept after its first drawing for printable ASCII, which is most of
// what receipts print. `found` as draw() returns it.
const DotImage& cell(char32_t ch, Font font, bool* found = nullptr);
const DotImage& cell(char32_t ch, CellSize size, bool* found = nullptr);

// True when draw() has a glyph of its own for the character.
bool has(char32_t ch);

} // namespace ReceiptGlyphs
