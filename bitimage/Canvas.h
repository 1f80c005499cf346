#pragma once

#include "bitimage/BitImage.h"

#include <QImage>
#include <QPoint>

// The drawing surface under the frame. The bit image is what the frame shows of it:
// frame position (x, y) shows canvas pixel (x, y) - CanvasOffset, and drawing coordinate
// (u, v) addresses canvas pixel (u, v) - CanvasOrigin.
class Canvas final
{
public:
    static constexpr int Width = 1200;
    static constexpr int Height = 2200;
    static constexpr QPoint StartPosition{-200, -200};

    Canvas();

    QPoint CanvasOffset = StartPosition;
    QPoint CanvasOrigin = StartPosition;

    QRgb backColor() const { return backColor_; }
    QRgb foreColor() const { return foreColor_; }
    const QImage& image() const
    {
        ensure();
        return image_;
    }
    // The pixels themselves, for the edits that work along scan lines. The size stays as it is.
    QImage& pixels()
    {
        ensure();
        return image_;
    }

    // Full size, start position, cleared.
    void reset();
    void clear();

    // Colour as 0x00BBGGRR, or -1 where the canvas does not reach.
    int colorAt(QPoint drawing) const;
    int colorAtFrame(QPoint frame) const;
    void setColorAt(QPoint drawing, QRgb color);

    // Before reading or writing the dots of the bit image: drawing coordinates become frame positions.
    void alignOriginToOffset() { CanvasOrigin = CanvasOffset; }

    // Paints a picture at its natural size with its top-left at drawing coordinate (0, 0).
    // Transparent parts show the back colour underneath.
    void paintPicture(const QImage& picture);
    // Where File > Open puts a picture: the canvas back at its start position and cleared, the
    // picture painted with its top-left on the frame's top-left dot.
    void placePicture(const QImage& picture);

    // The dots at drawing coordinates (0, 0) to (width - 1, height - 1), judged by IsBlackDot;
    // those the canvas does not reach are white.
    BitImage readDots(int width, int height) const;
    // Draws the black dots of image in the fore colour from drawing coordinate (0, 0); white dots
    // leave the canvas as it is.
    void drawDots(const BitImage& image);

    // A canvas colour counts as black when, as a signed value, it is below 0x808080 (grey 128).
    // The comparison is of the whole value: blue dominates. -1 (not covered) would read black, so
    // whatever makes dots asks the canvas first and leaves such dots white.
    static bool IsBlackDot(int color) { return color < 0x00808080; }
    static int colorValue(QRgb rgb) { return int((qBlue(rgb) << 16) | (qGreen(rgb) << 8) | qRed(rgb)); }

private:
    // The pixels are made, cleared, on first need: a process that never draws (the tool's sends)
    // never pays for the 10 MB, and one that does fills them once.
    void ensure() const;

    mutable QImage image_;
    QRgb backColor_ = qRgb(255, 255, 255);
    QRgb foreColor_ = qRgb(0, 0, 0);
};
