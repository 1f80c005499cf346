#pragma once

#include <array>

// The virtual printer's character font: printable ASCII in cells of 12 x 24 dots, like a receipt
// printer's standard font. Each glyph is drawn on a 5 x 9 grid (7 rows above the base line, 2
// for descenders) and doubled, so every dot is fixed by this table: no font files, no anti-aliasing
// and no application object are needed, and a receipt looks the same on every machine.
namespace ReceiptFont {

inline constexpr int CellWidth = 12;
inline constexpr int CellHeight = 24;
inline constexpr int GridColumns = 5;
inline constexpr int GridRows = 9;
inline constexpr int Scale = 2;
// Where the doubled grid sits inside its cell.
inline constexpr int OffsetX = 1;
inline constexpr int OffsetY = 2;

inline constexpr bool printable(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E;
}

// The grid of a printable character: bit (4 - column) of row r is set for a black dot. All zero
// for anything else.
std::array<unsigned char, GridRows> glyph(unsigned char c);

} // namespace ReceiptFont
