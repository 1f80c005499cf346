#include "bitimage/PictureDotsCommands.h"

#include "app/CommandContext.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgDots.h"
#include "bitimage/OpenPictureCommand.h"

#include <QAction>

namespace {

QString methodName(DotChoice choice)
{
    switch (choice.method) {
    case DotMethod::Rule:
        break;
    case DotMethod::Threshold:
        return QStringLiteral("Threshold %1").arg(choice.level);
    case DotMethod::FloydSteinberg:
        return QStringLiteral("Floyd-Steinberg");
    case DotMethod::Atkinson:
        return QStringLiteral("Atkinson");
    case DotMethod::Ordered:
        return QStringLiteral("Ordered");
    }
    return QStringLiteral("Colour rule");
}

} // namespace

PictureDotsCommands::PictureDotsCommands(CommandContext& context, OpenPictureCommand& openPicture)
    : QObject(context.window()), ctx_(context), openPicture_(openPicture)
{}

void PictureDotsCommands::connectTo(const MainUi& ui)
{
    connect(ui.SetPictureDots, &QAction::triggered, this, &PictureDotsCommands::setPictureDots);
    connect(ui.ViewShowDots, &QAction::triggered, this, &PictureDotsCommands::showDots);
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
    ctx_.StatusText(QStringLiteral("Picture dots: ") + methodName(s.AppSettings.PictureDots) +
                    (fit == PictureFit::Natural ? QStringLiteral(", natural size.")
                                                : QStringLiteral(", fit to %1 dots.").arg(fit)));
}

void PictureDotsCommands::showDots(bool on)
{
    const MainUi& ui = ctx_.ui();
    ctx_.state().AppSettings.ShowDots = on;
    ui.ViewShowDots->setChecked(on);
    ui.PicDots->setVisible(on);
    ui.PicDots->refresh();
}
