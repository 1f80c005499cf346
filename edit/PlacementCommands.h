#pragma once

#include <QObject>
#include <QPointF>

class CommandContext;
struct MainUi;

// Moves the canvas under the frame: dragging it with the left mouse button, stepping it with the
// up-down controls ScrUD and ScrLR, and the step ScrollValue chosen in DlgScrol. Every move pushes
// a "DSP" undo entry first and marks the image edited.
class PlacementCommands final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DropLimit = 1800;

    PlacementCommands(CommandContext& context, QObject* parent);

    void connectTo(const MainUi& ui);

    // The drag, with points in the canvas's drawing coordinates. A press that is not the left
    // button, or on a canvas that is fixed, starts nothing: false.
    bool startDrag(QPointF point, Qt::MouseButton button);
    // A drop on the canvas moves it by the distance from the start, held within +-1800 dots.
    void drop(QPointF point);
    // The pointer reached a part of the frame that the canvas does not cover: the canvas stays
    // where the drag began.
    void cancelDrag();
    bool dragging() const { return dragging_; }

    // Value 0 moves the canvas up, 1 down.
    void stepVertical(int value);
    // Value 0 moves the canvas right, 1 left.
    void stepHorizontal(int value);
    void setScrollValue();

    qint32 DragGrabX = 0;
    qint32 DragGrabY = 0;
    qint32 DragStartLeft = 0;
    qint32 DragStartTop = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endDrag();
    // Where a point of the canvas view lies: on the shown canvas, or on the frame's uncovered part.
    bool onShownCanvas(QPoint viewPoint) const;
    bool onUncoveredFrame(QPoint viewPoint) const;
    void step(int dx, int dy, const QString& text);

    CommandContext& ctx_;
    QObject* canvas_ = nullptr;
    bool dragging_ = false;
};
