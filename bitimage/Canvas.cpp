#include "bitimage/Canvas.h"

#include <QPainter>

#include <algorithm>
#include <vector>

Canvas::Canvas() = default;

void Canvas::ensure() const
{
    if (image_.isNull()) {
        image_ = QImage(Width, Height, QImage::Format_RGB32);
        image_.fill(backColor_);
    }
}

void Canvas::reset()
{
    CanvasOffset = StartPosition;
    CanvasOrigin = StartPosition;
    clear();
}

void Canvas::clear()
{
    // Not made yet: it is made clear.
    if (image_.isNull())
        return;
    image_.fill(backColor_);
}

int Canvas::colorAt(QPoint drawing) const
{
    ensure();
    const QPoint p = drawing - CanvasOrigin;
    if (!image_.rect().contains(p))
        return -1;
    return colorValue(reinterpret_cast<const QRgb*>(image_.constScanLine(p.y()))[p.x()]);
}

int Canvas::colorAtFrame(QPoint frame) const
{
    return colorAt(frame - CanvasOffset + CanvasOrigin);
}

void Canvas::setColorAt(QPoint drawing, QRgb color)
{
    ensure();
    const QPoint p = drawing - CanvasOrigin;
    if (image_.rect().contains(p))
        reinterpret_cast<QRgb*>(image_.scanLine(p.y()))[p.x()] = 0xff000000 | color;
}

void Canvas::paintPicture(const QImage& picture)
{
    ensure();
    QPainter painter(&image_);
    painter.drawImage(-CanvasOrigin, picture);
}

void Canvas::placePicture(const QImage& picture)
{
    CanvasOffset = StartPosition;
    CanvasOrigin = StartPosition;
    clear();
    paintPicture(picture);
}

BitImage Canvas::readDots(int width, int height) const
{
    ensure();
    BitImage dots(width, height);
    const int bytesPerColumn = dots.bytesPerColumn();
    uchar* columns = reinterpret_cast<uchar*>(dots.columns.data());
    // Dots the canvas does not reach are white: no ink where there is no picture.
    const int left = std::clamp(CanvasOrigin.x(), 0, width);
    const int right = std::clamp(CanvasOrigin.x() + Width, left, width);
    std::vector<uchar> row(size_t(width), 0);
    // One byte row (8 scan lines) at a time: the inner loops run along scan lines without branches.
    for (int k = 0; k < bytesPerColumn; ++k) {
        std::fill(row.begin(), row.end(), uchar(0));
        for (int j = 0; j < 8; ++j) {
            const uchar bit = uchar(0x80 >> j);
            const int cy = 8 * k + j - CanvasOrigin.y();
            if (cy < 0 || cy >= Height)
                continue;
            const QRgb* line = reinterpret_cast<const QRgb*>(image_.constScanLine(cy));
            const int ox = CanvasOrigin.x();
            for (int x = left; x < right; ++x)
                row[size_t(x)] |= uchar(-int(IsBlackDot(colorValue(line[x - ox])))) & bit;
        }
        for (int x = 0; x < width; ++x)
            columns[qsizetype(x) * bytesPerColumn + k] = row[size_t(x)];
    }
    return dots;
}

void Canvas::drawDots(const BitImage& dots)
{
    ensure();
    const int bytesPerColumn = dots.bytesPerColumn();
    const uchar* columns = reinterpret_cast<const uchar*>(dots.columns.constData());
    const int left = std::clamp(CanvasOrigin.x(), 0, dots.width);
    const int right = std::clamp(CanvasOrigin.x() + Width, left, dots.width);
    for (int k = 0; k < bytesPerColumn; ++k) {
        for (int j = 0; j < 8; ++j) {
            const int cy = 8 * k + j - CanvasOrigin.y();
            if (cy < 0 || cy >= Height)
                continue;
            QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(cy));
            const int ox = CanvasOrigin.x();
            const int shift = 7 - j;
            for (int x = left; x < right; ++x) {
                const QRgb black = QRgb(-int((columns[qsizetype(x) * bytesPerColumn + k] >> shift) & 1));
                QRgb& pixel = line[x - ox];
                pixel = (foreColor_ & black) | (pixel & ~black);
            }
        }
    }
}
