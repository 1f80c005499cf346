#pragma once

#include "virtualprinter/DotImage.h"
#include "virtualprinter/ReceiptGlyphs.h"

#include <vector>

// How characters print: the settings of ESC !, ESC M, ESC E, ESC -, GS B, GS ! and ESC SP.
struct TextStyle
{
    ReceiptGlyphs::Font font = ReceiptGlyphs::Font::A;
    // The printer's cell for the font; none: the font's standard one.
    ReceiptGlyphs::CellSize cell;
    bool bold = false;    // each stroke doubled one dot to the right
    int underline = 0;    // 0, 1 or 2 dots under the whole character
    bool reverse = false; // white on black (underline then does not show)
    int widthTimes = 1;   // 1 to 8
    int heightTimes = 1;  // 1 to 8
    int rightSpacing = 0; // dots after each character, at single width
    bool italic = false;  // ESC 4: each row leans right, the top the most
    bool red = false;     // ESC r 1: the second colour of a two-colour printer

    ReceiptGlyphs::CellSize cellSize() const { return cell.present() ? cell : ReceiptGlyphs::standardCell(font); }
    int charWidth() const { return (cellSize().width + rightSpacing) * widthTimes; }
    int charHeight() const { return cellSize().height * heightTimes; }

    bool operator==(const TextStyle&) const = default;
};

enum class Alignment { Left, Centre, Right };

// Where a line may print: its left margin and the width of the print area after it, in dots,
// always within the paper (setArea keeps them there).
struct LineArea
{
    int paperWidth = 576;
    int leftMargin = 0;
    int width = 576;

    // Puts margin and width within the paper; true when they had to change.
    bool fitToPaper();
};

// One print line as the printer builds it before a line feed: characters in their styles, the
// space of tabs, and bit image columns (ESC *). It knows how wide everything is, so the caller
// learns when the next piece no longer fits and the line must print first. render() draws it
// across the paper, aligned within the print area, every piece standing on the line's base line.
class ReceiptLine final
{
public:
    explicit ReceiptLine(LineArea area = {}) : area_(area) {}

    const LineArea& area() const { return area_; }
    // Only while the line is empty, as on a printer where margin and width count from the line's start.
    void setArea(const LineArea& area) { area_ = area; }

    bool isEmpty() const { return pieces_.empty() && position_ == 0 && extent_ == 0; }
    int position() const { return position_; } // dots used from the start of the print area
    int height() const { return height_; }     // the tallest piece, 0 for an empty line
    int missingGlyphs() const { return missing_; }
    int characters() const { return characters_; }

    // False when the character does not fit in what is left of the print area; on an empty line it
    // is placed anyway, cut at the paper edge.
    bool addChar(char32_t ch, const TextStyle& style);
    // Moves to the next tab stop (dots from the start of the print area); without one within the
    // area, to its end, so that what follows goes on the next line. False when there was no stop.
    bool tab(const std::vector<int>& stops);
    // A bit image piece; columns beyond the print area are dropped, their count returned.
    int addImage(const DotImage& image);
    // ESC $ and ESC \: what follows prints from this many dots after the start of the print area.
    // False, and nothing moves, for a place outside the area.
    bool moveTo(int position);

    // The line across the paper: paper width wide, height() high. Without drawing, only as high:
    // no width and no dots, for a printer that measures its paper but keeps no picture of it.
    // With red, only the pieces in the second colour; without, the others.
    DotImage render(Alignment alignment, bool red = false) const;
    bool hasRed() const;
    void setDrawing(bool drawing) { drawing_ = drawing; }
    void clear();

private:
    struct Piece
    {
        int x = 0;
        int width = 0;
        int height = 0;
        char32_t ch = 0; // a character, unless image is set
        TextStyle style;
        DotImage image;
        bool isImage = false;
    };

    void drawChar(DotImage& out, const Piece& piece, int left, int bottom) const;

    LineArea area_;
    std::vector<Piece> pieces_;
    int position_ = 0;
    int extent_ = 0; // the rightmost dot used, which ESC $ may have moved back from
    int height_ = 0;
    int missing_ = 0;
    int characters_ = 0;
    bool drawing_ = true;
};
