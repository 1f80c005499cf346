#include "bitimage/CanvasView.h"

#include "app/AppState.h"
#include "bitimage/Canvas.h"
#include "bitimage/PictureDots.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

FrameView::FrameView(QWidget* parent) : QWidget(parent), inside_(new QWidget(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    inside_->setObjectName(QStringLiteral("PicSelBIInside"));
}

void FrameView::setImageSize(int width, int height, double zoom)
{
    resize(qRound(width * zoom) + 2, qRound(height * zoom) + 2);
}

void DrawZoomed(QPainter& painter, const QRect& target, const QImage& picture, double zoom)
{
    if (zoom == 1.0) {
        painter.drawImage(target.topLeft(), picture, target);
        return;
    }
    // Whole picture pixels that touch the target, drawn as whole squares.
    const int left = int(std::floor(target.left() / zoom));
    const int top = int(std::floor(target.top() / zoom));
    const int right = int(std::ceil((target.right() + 1) / zoom));
    const int bottom = int(std::ceil((target.bottom() + 1) / zoom));
    const QRect source = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & picture.rect();
    if (source.isEmpty())
        return;
    const QRectF to(source.left() * zoom, source.top() * zoom, source.width() * zoom, source.height() * zoom);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(to, picture, source);
}

void FrameView::resizeEvent(QResizeEvent*)
{
    inside_->setGeometry(1, 1, width() - 2, height() - 2);
}

void FrameView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgb(BackColor));
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

CanvasView::CanvasView(const Canvas& canvas, FrameView* frame) : QWidget(frame->inside()), canvas_(canvas)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click gives it the keyboard, whose arrow keys then step the picture.
    setFocusPolicy(Qt::ClickFocus);
    resize(Canvas::Width, Canvas::Height);
    follow();
}

void CanvasView::follow(double zoom)
{
    if (zoom != zoom_) {
        zoom_ = zoom;
        resize(qRound(Canvas::Width * zoom), qRound(Canvas::Height * zoom));
    }
    move(QPointF(canvas_.CanvasOffset * zoom).toPoint());
    update();
}

void CanvasView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (zoom_ != 1.0)
        painter.fillRect(event->rect(), Qt::white);
    DrawZoomed(painter, event->rect(), canvas_.image(), zoom_);
}

DotsView::DotsView(const AppState& state, FrameView* frame) : QWidget(frame->inside()), state_(state)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DotsView::refresh()
{
    if (isHidden())
        return;
    const QSize frame(state_.ImgWidth, state_.ImgHeight);
    setGeometry(QRect(QPoint(0, 0), QSize(qRound(frame.width() * zoom_), qRound(frame.height() * zoom_))));
    raise();
    dots_ = DotsPicture(CanvasDots(state_.PicGRArea, frame, state_.AppSettings.PictureDots));
    update();
}

void DotsView::setZoom(double zoom)
{
    zoom_ = zoom;
    refresh();
}

void DotsView::showEvent(QShowEvent*)
{
    refresh();
}

void DotsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    DrawZoomed(painter, event->rect(), dots_, zoom_);
}
