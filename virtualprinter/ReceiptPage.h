#pragma once

#include "virtualprinter/DotImage.h"

// The page of page mode: a picture as wide as the paper in which print areas are set (ESC W) and
// filled in one of four directions (ESC T), kept until FF or ESC FF prints it. Within the current
// area, places are counted the way the direction reads: `along` the print line from the starting
// corner and `down` in the direction lines advance; drawing turns them onto the page and leaves out
// whatever falls outside the area. The vertical print position is a base line: a line of print
// stands on it, its lowest dot in the row just above.
class ReceiptPage final
{
public:
    // The printable area of a page: the paper's width and this many rows, as the references give
    // for an 80 mm printer.
    static constexpr int MaxHeight = 1662;
    // Where the base line starts, so that a character of font A stands wholly in the area.
    static constexpr int FirstBaseLine = 24;

    struct Area
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Area&) const = default;
    };

    explicit ReceiptPage(int paperWidth);

    int paperWidth() const { return paperWidth_; }
    Area defaultArea() const { return {0, 0, paperWidth_, MaxHeight}; }
    const Area& area() const { return area_; }
    // The area as given; the caller has fitted it to the printable area.
    void setArea(const Area& area) { area_ = area; }
    int direction() const { return direction_; } // 0 to 3, as ESC T numbers them
    void setDirection(int direction) { direction_ = direction & 3; }
    // Lines run up or down the paper (directions 1 and 3).
    bool sideways() const { return direction_ % 2 == 1; }
    // How long a print line is in the current direction, and how deep the area is across lines.
    int lineLength() const { return sideways() ? area_.height : area_.width; }
    int depth() const { return sideways() ? area_.width : area_.height; }

    int baseLine() const { return baseLine_; }
    void setBaseLine(int down) { baseLine_ = down; }
    // Back to the starting corner of the area, as ESC L, ESC T and ESC W leave it.
    void toStart() { baseLine_ = FirstBaseLine; }
    void feed(int dots) { baseLine_ += dots; }

    // A line of print, counted along from the start of the line, standing on the base line.
    void drawLine(const DotImage& line);
    // CAN: the current area white again.
    void clearArea();
    // Everything gone: the next page starts empty.
    void clear();
    // Without drawing the page only remembers whether it holds ink and how far down it reaches.
    void setDrawing(bool drawing) { drawing_ = drawing; }
    bool empty() const { return bottom_ == 0; }

    // How many rows the page takes on the paper: down to the lowest area that was drawn in, and
    // at least to the bottom of the current area.
    int printedHeight() const;
    // The page as it goes onto the paper: the paper's width and printedHeight() rows. Without
    // drawing, one dot wide, its first dot black when the page holds ink.
    DotImage picture() const;

private:
    int paperWidth_;
    Area area_;
    int direction_ = 0;
    int baseLine_ = FirstBaseLine;
    int bottom_ = 0; // below the lowest area drawn in
    bool drawing_ = true;
    bool inked_ = false;
    DotImage page_; // allocated at the first drawing
};
