#include "bitimage/CanvasView.h"

#include "app/AppState.h"
#include "bitimage/Canvas.h"
#include "bitimage/PictureDots.h"

#include <QPaintEvent>
#include <QPainter>

FrameView::FrameView(QWidget* parent)
    : QWidget(parent), inside_(new QWidget(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    inside_->setObjectName(QStringLiteral("PicSelBIInside"));
}

void FrameView::setImageSize(int width, int height)
{
    resize(width + 2, height + 2);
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

CanvasView::CanvasView(const Canvas& canvas, FrameView* frame)
    : QWidget(frame->inside()), canvas_(canvas)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(Canvas::Width, Canvas::Height);
    follow();
}

void CanvasView::follow()
{
    move(canvas_.CanvasOffset);
    update();
}

void CanvasView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), canvas_.image(), event->rect());
}

DotsView::DotsView(const AppState& state, FrameView* frame)
    : QWidget(frame->inside()), state_(state)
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
    setGeometry(QRect(QPoint(0, 0), frame));
    raise();
    dots_ = DotsPicture(CanvasDots(state_.PicGRArea, frame, state_.AppSettings.PictureDots));
    update();
}

void DotsView::showEvent(QShowEvent*)
{
    refresh();
}

void DotsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), dots_, event->rect());
}
