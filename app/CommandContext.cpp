#include "app/CommandContext.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

void CommandContext::StatusText(const QString& text) const
{
    ui_.StatusPanel->setText(text);
    // A text longer than the panel is read whole from its tip.
    ui_.StatusPanel->setToolTip(text);
    QCoreApplication::processEvents();
}

QString CommandContext::statusText() const
{
    return ui_.StatusPanel->text();
}

void CommandContext::WaitMs(int ms) const
{
    ::WaitMs(services_.clock, ms);
}

void CommandContext::setBusy(bool busy) const
{
    if (busy)
        window_.setCursor(Qt::WaitCursor);
    else
        window_.unsetCursor();
}

void CommandContext::ClearUndo() const
{
    state_.Undo.clear();
    if (ui_.EditRestore)
        ui_.EditRestore->setEnabled(false);
    showRedo();
}

void CommandContext::showRedo() const
{
    if (ui_.EditRedo)
        ui_.EditRedo->setEnabled(state_.Undo.canRedo());
}

void CommandContext::PushUndo(const QString& code) const
{
    state_.Undo.push(code, framePosition(), state_.PicGRArea.CanvasOffset);
    if (state_.Undo.UndoCount == 1 && ui_.EditRestore)
        ui_.EditRestore->setEnabled(true);
    showRedo();
}
