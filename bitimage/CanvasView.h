#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

class Canvas;

// The frame: a one-dot border around the bit image area, light blue where the canvas does not reach.
class FrameView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QRgb BackColor = 0xff8080ff; // red 0x80, green 0x80, blue 0xFF

    explicit FrameView(QWidget* parent = nullptr);

    // Outer size for a bit image of width x height dots, shown zoom pixels to a dot.
    void setImageSize(int width, int height, double zoom = 1.0);
    // The bit image area: everything shown there is clipped to it.
    QWidget* inside() const { return inside_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* inside_;
};

// Shows the canvas's pixels one to one. It sits inside the frame at the canvas offset.
class CanvasView final : public QWidget
{
    Q_OBJECT

public:
    CanvasView(const Canvas& canvas, FrameView* frame);

    // Moves to the canvas offset inside the frame and repaints, zoom pixels to a dot.
    void follow(double zoom = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Canvas& canvas_;
    double zoom_ = 1.0;
};

// Draws the part of picture that falls on target (in the view's pixels) when each picture pixel is a
// square of zoom view pixels; nearest neighbour, so dots stay sharp.
void DrawZoomed(QPainter& painter, const QRect& target, const QImage& picture, double zoom);

struct AppState;

// Show Dots: laid over the whole bit image area, it shows the dots that Save would write, black
// and white, in place of the picture's colours. It takes no mouse input, so drags reach the
// canvas underneath. refresh() recomputes the dots from the canvas as it now stands.
class DotsView final : public QWidget
{
    Q_OBJECT

public:
    DotsView(const AppState& state, FrameView* frame);

    // Recomputes the dots and repaints, while shown, zoom pixels to a dot.
    void refresh();
    void setZoom(double zoom);
    const QImage& dots() const { return dots_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const AppState& state_;
    QImage dots_;
    double zoom_ = 1.0;
};
