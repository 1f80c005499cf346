#include "bitimage/Canvas.h"

#include <QPainter>

Canvas::Canvas()
{
    reset();
}

void Canvas::reset()
{
    if (image_.size() != QSize(Width, Height))
        image_ = QImage(Width, Height, QImage::Format_RGB32);
    CanvasOffset = StartPosition;
    CanvasOrigin = StartPosition;
    clear();
}

void Canvas::clear()
{
    image_.fill(backColor_);
}

int Canvas::colorAt(QPoint drawing) const
{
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
    const QPoint p = drawing - CanvasOrigin;
    if (image_.rect().contains(p))
        reinterpret_cast<QRgb*>(image_.scanLine(p.y()))[p.x()] = 0xff000000 | color;
}

void Canvas::paintPicture(const QImage& picture)
{
    QPainter painter(&image_);
    painter.drawImage(-CanvasOrigin, picture);
}

BitImage Canvas::readDots(int width, int height) const
{
    BitImage dots(width, height);
    const int bytesPerColumn = dots.bytesPerColumn();
    uchar* columns = reinterpret_cast<uchar*>(dots.columns.data());
    for (int y = 0; y < height; ++y) {
        const int cy = y - CanvasOrigin.y();
        const uchar bit = uchar(0x80 >> (y % 8));
        uchar* byte = columns + y / 8;
        if (cy < 0 || cy >= Height) {
            for (int x = 0; x < width; ++x)
                byte[qsizetype(x) * bytesPerColumn] |= bit; // not covered: black
            continue;
        }
        const QRgb* line = reinterpret_cast<const QRgb*>(image_.constScanLine(cy));
        for (int x = 0; x < width; ++x) {
            const int cx = x - CanvasOrigin.x();
            const int color = (cx < 0 || cx >= Width) ? -1 : colorValue(line[cx]);
            if (IsBlackDot(color))
                byte[qsizetype(x) * bytesPerColumn] |= bit;
        }
    }
    return dots;
}

void Canvas::drawDots(const BitImage& dots)
{
    for (int y = 0; y < dots.height; ++y) {
        const int cy = y - CanvasOrigin.y();
        if (cy < 0 || cy >= Height)
            continue;
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(cy));
        for (int x = 0; x < dots.width; ++x) {
            const int cx = x - CanvasOrigin.x();
            if (cx >= 0 && cx < Width && dots.dot(x, y))
                line[cx] = foreColor_;
        }
    }
}
