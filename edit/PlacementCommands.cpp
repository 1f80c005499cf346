#include "edit/PlacementCommands.h"

#include "app/CommandContext.h"
#include "app/Settings.h"
#include "app/UpDown.h"
#include "bitimage/CanvasView.h"
#include "edit/DlgScrol.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The shortest decimal text, one blank before a number that is not negative.
QString signedText(double value)
{
    return (value < 0 ? QString() : QStringLiteral(" ")) + QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Whole dots, halves to the even neighbour; the canvas never stands this far out.
qint32 wholeDots(double value)
{
    return RoundHalfEven(value, -1000000, 1000000).value_or(0);
}

} // namespace

PlacementCommands::PlacementCommands(CommandContext& context, QObject* parent) : QObject(parent), ctx_(context) {}

void PlacementCommands::connectTo(const MainUi& ui)
{
    // Each arrow points the way the canvas moves: the left arrow reports 1, a move to the left.
    ui.ScrLR->setSwapped(true);
    connect(ui.ScrUD, &UpDown::valueChanged, this, &PlacementCommands::stepVertical);
    connect(ui.ScrLR, &UpDown::valueChanged, this, &PlacementCommands::stepHorizontal);
    connect(ui.SetScrValue, &QAction::triggered, this, &PlacementCommands::setScrollValue);
    canvas_ = ui.PicGRArea;
    canvas_->installEventFilter(this);
}

bool PlacementCommands::startDrag(QPointF point, Qt::MouseButton button)
{
    if (!ctx_.canvasDraggable() || button != Qt::LeftButton)
        return false;
    const QPoint offset = ctx_.state().PicGRArea.CanvasOffset;
    DragGrabX = wholeDots(point.x());
    DragGrabY = wholeDots(point.y());
    DragStartLeft = offset.x();
    DragStartTop = offset.y();
    // Begun before the status text yields, so that a release handled inside it is a drop.
    dragging_ = true;
    ctx_.ui().PicGRArea->setCursor(Qt::ClosedHandCursor);
    ctx_.StatusText(QStringLiteral("Drag point:  X=") + signedText(point.x()) + QStringLiteral(" , Y=") +
                    signedText(point.y()));
    return true;
}

void PlacementCommands::endDrag()
{
    dragging_ = false;
    if (ctx_.canvasDraggable())
        ctx_.setCanvasDraggable(true);
}

void PlacementCommands::drop(QPointF point)
{
    if (!dragging_)
        return;
    endDrag();
    // A command that ran meanwhile may have fixed the picture.
    if (!ctx_.canvasDraggable())
        return;
    AppState& s = ctx_.state();
    ctx_.PushUndo(QStringLiteral("DSP"));
    const qint32 left = wholeDots(point.x()) - DragGrabX + DragStartLeft;
    const qint32 top = wholeDots(point.y()) - DragGrabY + DragStartTop;
    s.PicGRArea.CanvasOffset = QPoint(std::clamp(left, -DropLimit, DropLimit), std::clamp(top, -DropLimit, DropLimit));
    s.Edited = true;
    ctx_.canvasChanged();
}

void PlacementCommands::cancelDrag()
{
    if (!dragging_)
        return;
    endDrag();
    ctx_.state().PicGRArea.CanvasOffset = QPoint(DragStartLeft, DragStartTop);
    ctx_.canvasChanged();
}

bool PlacementCommands::onShownCanvas(QPoint viewPoint) const
{
    const MainUi& ui = ctx_.ui();
    QWidget* inside = ui.PicSelBI->inside();
    const QPoint point = ui.PicGRArea->mapTo(inside, viewPoint);
    return inside->rect().contains(point) && ui.PicGRArea->geometry().contains(point) &&
           ui.PicGRMaxInside->rect().contains(inside->mapTo(ui.PicGRMaxInside, point));
}

bool PlacementCommands::onUncoveredFrame(QPoint viewPoint) const
{
    const MainUi& ui = ctx_.ui();
    QWidget* inside = ui.PicSelBI->inside();
    const QPoint point = ui.PicGRArea->mapTo(inside, viewPoint);
    return inside->rect().contains(point) && !ui.PicGRArea->geometry().contains(point) &&
           ui.PicGRMaxInside->rect().contains(inside->mapTo(ui.PicGRMaxInside, point));
}

bool PlacementCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse events touch the window: the canvas also sees events while the window is torn down.
    if (watched != canvas_)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The arrow keys step the picture as the up-down arrows do, while stepping is on.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const MainUi& ui = ctx_.ui();
        const bool vertical = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        const bool horizontal = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        if ((vertical && !ui.ScrUD->isEnabled()) || (horizontal && !ui.ScrLR->isEnabled()) || dragging_)
            return vertical || horizontal;
        if (key->key() == Qt::Key_Up)
            stepVertical(0);
        else if (key->key() == Qt::Key_Down)
            stepVertical(1);
        else if (key->key() == Qt::Key_Right)
            stepHorizontal(0);
        else if (key->key() == Qt::Key_Left)
            stepHorizontal(1);
        else
            return false;
        return true;
    }
    case QEvent::MouseButtonPress: {
        const QPointF origin = ctx_.state().PicGRArea.CanvasOrigin;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (dragging_)
            return true;
        return startDrag(press->position() / ctx_.state().zoom() + origin, press->button());
    }
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (!dragging_)
            return false;
        // A release that never arrived ends the drag without a drop.
        if (!(move->buttons() & Qt::LeftButton))
            endDrag();
        else if (onUncoveredFrame(move->position().toPoint()))
            cancelDrag();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const QPointF origin = ctx_.state().PicGRArea.CanvasOrigin;
        const auto* release = static_cast<QMouseEvent*>(event);
        if (!dragging_ || release->button() != Qt::LeftButton)
            return dragging_;
        if (onShownCanvas(release->position().toPoint()))
            drop(release->position() / ctx_.state().zoom() + origin);
        else
            endDrag();
        return true;
    }
    default:
        return false;
    }
}

void PlacementCommands::stepVertical(int value)
{
    const int dy = value == 0 ? -1 : value == 1 ? 1 : 0;
    step(0, dy, value == 0 ? QStringLiteral("Scroll to up side. (") : QStringLiteral("Scroll to low side. ("));
}

void PlacementCommands::stepHorizontal(int value)
{
    const int dx = value == 0 ? 1 : value == 1 ? -1 : 0;
    step(dx, 0, value == 0 ? QStringLiteral("Scroll to right side. (") : QStringLiteral("Scroll to left side. ("));
}

void PlacementCommands::step(int dx, int dy, const QString& text)
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    ui.FileOutput->setEnabled(false);
    ui.CmdAddFile->setEnabled(false);
    ctx_.PushUndo(QStringLiteral("DSP"));
    if (dx != 0 || dy != 0) {
        s.PicGRArea.CanvasOffset += QPoint(dx, dy) * s.ScrollValue;
        ctx_.canvasChanged();
        ctx_.StatusText(text + QStringLiteral(" ") + QString::number(s.ScrollValue) + QStringLiteral("step)"));
    }
    s.Edited = true;
}

void PlacementCommands::setScrollValue()
{
    AppState& s = ctx_.state();
    ctx_.StatusText(QStringLiteral("Set of Scroll value"));
    s.DialogCancelled = true;
    {
        DlgScrol dialog(s, ctx_.window());
        dialog.exec();
    }
    if (s.DialogCancelled)
        ctx_.StatusText(QStringLiteral("Cancel of Scroll value set."));
    else
        ctx_.StatusText(QStringLiteral("Scroll value was set to ") + QStringLiteral(" ") +
                        QString::number(s.ScrollValue) + QStringLiteral("."));
}
