#include "bitimage/PictureDotsCommands.h"

#include "app/CommandContext.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgDots.h"
#include "bitimage/OpenPictureCommand.h"
#include "bitimage/PictureImport.h"

#include <QAction>
#include <QLabel>

#include <algorithm>

PictureDotsCommands::PictureDotsCommands(CommandContext& context, OpenPictureCommand& openPicture)
    : QObject(context.window()), ctx_(context), openPicture_(openPicture)
{}

void PictureDotsCommands::connectTo(const MainUi& ui)
{
    connect(ui.SetPictureDots, &QAction::triggered, this, &PictureDotsCommands::setPictureDots);
    connect(ui.ViewShowDots, &QAction::triggered, this, &PictureDotsCommands::showDots);
    // Each opened picture is judged at once: ink the chosen method drops is said before paper shows it.
    connect(&openPicture_, &OpenPictureCommand::shown, this, &PictureDotsCommands::checkInk);
}

bool PictureDotsCommands::checkInk()
{
    const AppState& s = ctx_.state();
    if (!s.holdsOpenedPicture()) {
        clearNote();
        return false;
    }
    const QSize frame(s.ImgWidth, s.ImgHeight);
    const DotChoice choice = s.AppSettings.PictureDots;
    const BitImage dots = CanvasDots(s.PicGRArea, frame, choice);
    const QString warning =
        InkWarning(InkChangeOf(s.PicGRArea.image(), -s.PicGRArea.CanvasOffset, frame, dots, choice), choice);
    // A picture cut by the largest frame is said too, with the fit that would hold it.
    QStringList notes;
    if (const QString oversize = OversizeNote(s.LoadedPicture.size()); !oversize.isEmpty())
        notes << oversize;
    if (!warning.isEmpty())
        notes << warning;
    showNote(notes.join(u' '));
    return !warning.isEmpty();
}

void PictureDotsCommands::showNote(const QString& text)
{
    QLabel* note = ctx_.ui().StatusNote;
    if (!note)
        return;
    note->setText(text);
    note->setToolTip(text);
    // As wide as its text, up to two thirds of the bar: the status text keeps the rest.
    if (QWidget* bar = note->parentWidget())
        note->setMinimumWidth(std::min(note->fontMetrics().horizontalAdvance(text) + 12, bar->width() * 2 / 3));
    note->setVisible(!text.isEmpty());
}

void PictureDotsCommands::clearNote()
{
    showNote(QString());
}

QString PictureDotsCommands::noteText() const
{
    const QLabel* note = ctx_.ui().StatusNote;
    return note && !note->isHidden() ? note->text() : QString();
}

void PictureDotsCommands::setPictureDots()
{
    AppState& s = ctx_.state();
    ctx_.StatusText(QStringLiteral("Set of Picture Dots"));
    const int fitBefore = s.AppSettings.PictureFit;
    s.DialogCancelled = true;
    {
        DlgDots dialog(s, ctx_.services().messages, ctx_.window());
        dialog.exec();
    }
    if (s.DialogCancelled) {
        ctx_.StatusText(QStringLiteral("Cancel of Picture Dots."));
        return;
    }
    // A new fit scales the open picture again from its file; a new method only judges anew.
    if (s.AppSettings.PictureFit != fitBefore && s.holdsOpenedPicture() && !openPicture_.refit())
        return;
    ctx_.canvasChanged();
    const int fit = s.AppSettings.PictureFit;
    ctx_.StatusText(QStringLiteral("Picture dots: ") + DotMethodName(s.AppSettings.PictureDots) +
                    (fit == PictureFit::Natural ? QStringLiteral(", natural size.")
                                                : QStringLiteral(", fit to %1 dots.").arg(fit)));
    // The new method may keep the ink the old one lost, or lose some of its own.
    checkInk();
}

void PictureDotsCommands::showDots(bool on)
{
    const MainUi& ui = ctx_.ui();
    ctx_.state().AppSettings.ShowDots = on;
    ui.ViewShowDots->setChecked(on);
    ui.PicDots->setVisible(on);
    ui.PicDots->refresh();
}
