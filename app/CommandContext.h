#pragma once

#include "app/AppState.h"
#include "app/MainUi.h"
#include "app/Services.h"

#include <QPoint>
#include <QString>

class QWidget;

// The few things only the window can do for a command: it owns the viewport, the frame and the
// file list's folder. The window implements them; a test supplies its own.
class WindowSteps
{
public:
    // Places the viewport, scroll bars and left column for the current window and bit image size.
    virtual void layoutStep() = 0;
    // Caption of LblBISize from ImgWidth x ImgHeight, then the layout step.
    virtual void showSize() = 0;
    // Outer size of the frame for ImgWidth x ImgHeight.
    virtual void setFrameSize() = 0;
    // Moves the canvas view to CanvasOffset and repaints it.
    virtual void canvasChanged() = 0;
    // Re-reads the "*.Dat" files of the work folder into FileList.
    virtual void refreshFileList() = 0;
    // Frame position in the viewport.
    virtual QPoint framePosition() const = 0;
    // The canvas's pointer tells whether the picture may be dragged.
    virtual void setCanvasDraggable(bool draggable) = 0;
    virtual bool canvasDraggable() const = 0;
    // After a picture is opened: the window grows, within the screen, until it shows the whole
    // bit image; it never shrinks.
    virtual void growToImage() {}

protected:
    ~WindowSteps() = default;
};

// What a command of the window holds instead of the window: the shared state, the services, the
// controls it is wired to, the status line, the undo history, the busy pointer and the window's
// steps. The window makes one and hands it to every command; a test can make one around a plain
// widget and a few controls, without the window.
class CommandContext final
{
public:
    // window: parent of the commands, their dialogs and boxes; it shows the busy pointer.
    CommandContext(AppState& state, Services& services, const MainUi& ui, QWidget& window, WindowSteps& steps)
        : state_(state), services_(services), ui_(ui), window_(window), steps_(steps)
    {}

    AppState& state() const { return state_; }
    Services& services() const { return services_; }
    const MainUi& ui() const { return ui_; }
    QWidget* window() const { return &window_; }

    // Panel 1 of the status bar, painted at once: the event loop runs once.
    void StatusText(const QString& text) const;
    QString statusText() const;
    // A wait on purpose, on the services' clock; no events are processed.
    void WaitMs(int ms) const;
    // Hourglass pointer on the window while busy.
    void setBusy(bool busy) const;

    // The undo history; Edit > Restore is offered while it holds an entry.
    void ClearUndo() const;
    void PushUndo(const QString& code) const;
    // Edit > Redo is offered while a step taken back can be done again.
    void showRedo() const;

    void layoutStep() const { steps_.layoutStep(); }
    void showSize() const { steps_.showSize(); }
    void setFrameSize() const { steps_.setFrameSize(); }
    void canvasChanged() const { steps_.canvasChanged(); }
    void refreshFileList() const { steps_.refreshFileList(); }
    QPoint framePosition() const { return steps_.framePosition(); }
    void setCanvasDraggable(bool draggable) const { steps_.setCanvasDraggable(draggable); }
    bool canvasDraggable() const { return steps_.canvasDraggable(); }
    void growToImage() const { steps_.growToImage(); }

private:
    AppState& state_;
    Services& services_;
    const MainUi& ui_;
    QWidget& window_;
    WindowSteps& steps_;
};
