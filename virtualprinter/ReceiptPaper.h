#pragma once

#include <QImage>

#include <vector>

struct BitImage;
class DotImage;
struct NvGraphic;

// The paper since the last cut: one bit per dot, rows of the paper's width, grown as it feeds.
// Nothing is drawn past maxHeight rows.
class ReceiptPaper
{
public:
    ReceiptPaper(int width, int maxHeight) : width_(width), stride_((width + 7) / 8), maxHeight_(maxHeight) {}

    // Without drawing the paper only counts the dots it feeds.
    void setDrawing(bool drawing) { drawing_ = drawing; }

    int width() const { return width_; }
    int height() const { return fed_; }
    bool empty() const { return fed_ == 0; }
    // True once a black dot is drawn (or would be, when not drawing) since the last take().
    bool inked() const { return inked_; }
    void feed(int dots) { fed_ += dots; }

    // Draws rows of dots at the current position; rows past the receipt's bound are left out.
    void drawDots(const DotImage& dots);
    // Draws rows of dots in the second colour (red) at the current position.
    void drawRed(const DotImage& dots);
    // Draws rows of dots at the current position from dot `left` across, each dot scaleX by scaleY.
    void drawRaster(const NvGraphic& graphic, int scaleX, int scaleY, int left = 0);
    // Draws at the current position from dot `left` across, each dot scaleX by scaleY; columns
    // beyond the paper are left out.
    void drawImage(const BitImage& image, int scaleX, int scaleY, int left = 0);

    // The paper as a picture (null when not drawing); the paper starts again empty. Black on white
    // in one bit a dot; with red dots on it, in three colours (white, black, red).
    QImage take();

private:
    void reserve(int rows);
    void set(int x, int y)
    {
        bits_[size_t(y) * size_t(stride_) + size_t(x / 8)] |= uchar(0x80 >> (x % 8));
        inked_ = true;
    }

    int width_;
    int stride_;
    int maxHeight_;
    int fed_ = 0;
    bool drawing_ = true;
    bool inked_ = false;
    std::vector<uchar> bits_;
    std::vector<uchar> red_; // the red layer, as bits_; empty until a red dot is drawn
};
