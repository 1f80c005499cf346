#include "virtualprinter/ReceiptLine.h"

#include <algorithm>

bool LineArea::fitToPaper()
{
    const LineArea before = *this;
    paperWidth = std::max(1, paperWidth);
    leftMargin = std::clamp(leftMargin, 0, paperWidth - 1);
    width = std::clamp(width, 1, paperWidth - leftMargin);
    return before.leftMargin != leftMargin || before.width != width;
}

bool ReceiptLine::addChar(char32_t ch, const TextStyle& style)
{
    const int width = style.charWidth();
    if (position_ + width > area_.width && !isEmpty())
        return false;
    Piece piece;
    piece.x = position_;
    piece.width = width;
    piece.height = style.charHeight();
    piece.ch = ch;
    piece.style = style;
    if (!ReceiptGlyphs::has(ch))
        ++missing_;
    ++characters_;
    position_ += width;
    height_ = std::max(height_, piece.height);
    pieces_.push_back(std::move(piece));
    return true;
}

bool ReceiptLine::moveTo(int position)
{
    if (position < 0 || position > area_.width)
        return false;
    extent_ = std::max(extent_, position_);
    position_ = position;
    return true;
}

bool ReceiptLine::tab(const std::vector<int>& stops)
{
    for (int stop : stops) {
        if (stop > position_ && stop <= area_.width) {
            position_ = stop;
            return true;
        }
    }
    position_ = area_.width;
    return false;
}

int ReceiptLine::addImage(const DotImage& image)
{
    const int room = std::max(0, area_.width - position_);
    const int kept = std::min(room, image.width());
    if (kept > 0) {
        Piece piece;
        piece.x = position_;
        piece.width = kept;
        piece.height = image.height();
        piece.isImage = true;
        piece.image = DotImage(kept, image.height());
        piece.image.draw(image, 0, 0);
        position_ += kept;
        height_ = std::max(height_, piece.height);
        pieces_.push_back(std::move(piece));
    }
    return image.width() - kept;
}

void ReceiptLine::clear()
{
    pieces_.clear();
    position_ = 0;
    extent_ = 0;
    height_ = 0;
    missing_ = 0;
    characters_ = 0;
}

void ReceiptLine::drawChar(DotImage& out, const Piece& piece, int left, int bottom) const
{
    const TextStyle& s = piece.style;
    const int top = bottom - piece.height;
    if (!s.bold && !s.reverse && !s.italic && s.widthTimes == 1 && s.heightTimes == 1) {
        out.draw(ReceiptGlyphs::cell(piece.ch, s.cellSize()), left, top);
        if (s.underline > 0)
            out.fill(left, bottom - s.underline, piece.width, s.underline);
        return;
    }
    DotImage cell = ReceiptGlyphs::cell(piece.ch, s.cellSize());
    if (s.bold) {
        DotImage bold = cell;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 1; x < cell.width(); ++x) {
                if (cell.dot(x - 1, y))
                    bold.set(x, y);
            }
        }
        cell = std::move(bold);
    }
    const int glyphWidth = cell.width() * s.widthTimes;
    if (s.reverse)
        out.fill(left, top, piece.width, piece.height);
    for (int y = 0; y < piece.height; ++y) {
        const int cy = y / s.heightTimes;
        // Italic leans one dot for every 6 rows from the bottom, at single height.
        const int lean = s.italic ? (piece.height - 1 - y) / (6 * s.heightTimes) : 0;
        for (int x = 0; x < glyphWidth; ++x) {
            if (cell.dot(x / s.widthTimes, cy))
                out.set(left + x + lean, top + y, !s.reverse);
        }
    }
    if (s.underline > 0 && !s.reverse)
        out.fill(left, bottom - s.underline, piece.width, s.underline);
}

bool ReceiptLine::hasRed() const
{
    return std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& p) { return !p.isImage && p.style.red; });
}

DotImage ReceiptLine::render(Alignment alignment, bool red) const
{
    if (!drawing_) {
        // Only measured: one dot stands for the ink of any piece that shows, so blank stays blank.
        DotImage measured(1, height_);
        if (std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& p) {
                return p.isImage || p.ch != U' ' || p.style.reverse || p.style.underline > 0;
            }))
            measured.set(0, 0);
        return measured;
    }
    DotImage out(area_.paperWidth, height_);
    const int free = std::max(0, area_.width - std::max(position_, extent_));
    int left = area_.leftMargin;
    if (alignment == Alignment::Centre)
        left += free / 2;
    else if (alignment == Alignment::Right)
        left += free;
    for (const Piece& piece : pieces_) {
        if (!piece.isImage && piece.style.red != red)
            continue;
        if (piece.isImage && red)
            continue;
        if (piece.isImage)
            out.draw(piece.image, left + piece.x, height_ - piece.height);
        else
            drawChar(out, piece, left + piece.x, height_);
    }
    return out;
}
