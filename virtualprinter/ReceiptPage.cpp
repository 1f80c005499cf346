#include "virtualprinter/ReceiptPage.h"

#include <algorithm>

ReceiptPage::ReceiptPage(int paperWidth) : paperWidth_(std::max(1, paperWidth)), area_(defaultArea()) {}

void ReceiptPage::drawLine(const DotImage& line)
{
    if (line.isEmpty())
        return;
    bool ink = false;
    for (int y = 0; y < line.height() && !ink; ++y) {
        const unsigned char* row = line.row(y);
        ink = std::any_of(row, row + line.stride(), [](unsigned char b) { return b != 0; });
    }
    if (!ink)
        return;
    bottom_ = std::max(bottom_, area_.y + area_.height);
    inked_ = true;
    if (!drawing_)
        return;
    if (page_.isEmpty())
        page_ = DotImage(paperWidth_, MaxHeight);
    const int top = baseLine_ - line.height();
    const int length = lineLength();
    const int deep = depth();
    const Area& a = area_;
    for (int y = 0; y < line.height(); ++y) {
        const int down = top + y;
        if (down < 0 || down >= deep)
            continue;
        const unsigned char* row = line.row(y);
        for (int b = 0; b < line.stride(); ++b) {
            if (row[b] == 0)
                continue; // most of a line is white
            for (int bit = 0; bit < 8; ++bit) {
                const int along = b * 8 + bit;
                if (!((row[b] >> (7 - bit)) & 1) || along >= length)
                    continue;
                // Turned from the starting corner of the direction onto the page.
                switch (direction_) {
                case 0:
                    page_.set(a.x + along, a.y + down);
                    break;
                case 1:
                    page_.set(a.x + down, a.y + a.height - 1 - along);
                    break;
                case 2:
                    page_.set(a.x + a.width - 1 - along, a.y + a.height - 1 - down);
                    break;
                default:
                    page_.set(a.x + a.width - 1 - down, a.y + along);
                    break;
                }
            }
        }
    }
}

void ReceiptPage::clearArea()
{
    if (!page_.isEmpty())
        page_.fill(area_.x, area_.y, area_.width, area_.height, false);
}

void ReceiptPage::clear()
{
    page_ = DotImage();
    bottom_ = 0;
    inked_ = false;
}

int ReceiptPage::printedHeight() const
{
    return std::clamp(std::max(bottom_, area_.y + area_.height), 1, MaxHeight);
}

DotImage ReceiptPage::picture() const
{
    const int height = printedHeight();
    if (!drawing_) {
        DotImage measured(1, height);
        if (inked_)
            measured.set(0, 0);
        return measured;
    }
    DotImage out(paperWidth_, height);
    if (!page_.isEmpty())
        out.draw(page_, 0, 0);
    return out;
}
