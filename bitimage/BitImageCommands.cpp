#include "bitimage/BitImageCommands.h"

#include "app/CommandContext.h"
#include "app/UpDown.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgBISiz.h"
#include "edit/EditPixels.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

BitImageCommands::BitImageCommands(CommandContext& context) : QObject(context.window()), ctx_(context) {}

void BitImageCommands::connectTo(const MainUi& ui)
{
    connect(ui.FileNew, &QAction::triggered, this, [this] { New(); });
    connect(ui.SetBISize, &QAction::triggered, this, &BitImageCommands::setBISize);
    connect(ui.SetDefaultBISize, &QAction::triggered, this, &BitImageCommands::setDefaultBISize);
    for (int mode = 0; mode < 4; ++mode)
        connect(ui.SetBIMode[mode], &QAction::triggered, this, [this, mode] { setBIMode(mode); });
}

bool BitImageCommands::New()
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    if (s.Edited &&
        !ctx_.services().messages.askYesNo(ctx_.window(), QStringLiteral("The Bit image is edited. Is it cleared?"),
                                           QStringLiteral("New file")))
        return false;

    ctx_.refreshFileList();
    QCoreApplication::processEvents();

    s.ImgWidth = s.AppSettings.BIWidth;
    s.ImgHeight = s.AppSettings.BIHeight;
    ctx_.setFrameSize();
    s.PicGRArea.reset();
    s.LoadedPicture = QImage();
    ctx_.canvasChanged();

    ui.VScroll->setValue(0);
    ui.HScroll->setValue(0);
    ctx_.showSize();

    s.Edited = false;
    s.PicGRArea.clear();
    ui.PicGRArea->setToolTip(QString());

    ui.FileSave->setEnabled(false);
    ui.FileSaveNew->setEnabled(false);
    ui.FileOutput->setEnabled(false);
    ui.SetBISize->setEnabled(true);
    ui.SetDefaultBISize->setEnabled(true);
    Q_EMIT cleared();
    ui.CmdAddFile->setEnabled(false);
    ui.FileList->setEnabled(true);
    ui.ScrUD->setEnabled(false);
    ui.ScrLR->setEnabled(false);
    ui.EditReduction->setEnabled(true);
    ui.EditExpand->setEnabled(true);
    ui.MenuEdit->menuAction()->setEnabled(false);
    ctx_.setCanvasDraggable(false);
    enableQuarterTurns();

    ctx_.StatusText(QStringLiteral("New file Set"));
    s.DatFileName.clear();
    s.PictureFileName.clear();
    ui.FileList->setToolTip(ui.FileList->count() == 0 ? QStringLiteral("Registration Bit Image Files") : QString());
    ctx_.ClearUndo();
    return true;
}

void BitImageCommands::setBISize()
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    ctx_.StatusText(QStringLiteral("Set/Edit the Bit image size."));
    s.DialogCancelled = true;
    {
        DlgBISiz dialog(s, ctx_.window());
        dialog.exec();
    }
    if (s.DialogCancelled) {
        ctx_.StatusText(QStringLiteral("Cancel of BI size "));
        return;
    }

    ui.FileList->setEnabled(true);
    ui.FileOutput->setEnabled(false);
    s.Edited = true;
    ui.CmdAddFile->setEnabled(false);

    ctx_.setFrameSize();
    s.AppSettings.BIWidth = s.ImgWidth;
    s.AppSettings.BIHeight = s.ImgHeight;
    ctx_.showSize();

    if (s.holdsOpenedPicture()) {
        s.PicGRArea.clear();
        s.PicGRArea.paintPicture(s.LoadedPicture);
        ctx_.canvasChanged();
    }
    ui.FileList->setEnabled(false);
    enableQuarterTurns();
}

void BitImageCommands::setDefaultBISize()
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    s.ImgWidth = s.AppSettings.BIWidth = 256;
    s.ImgHeight = s.AppSettings.BIHeight = 128;
    ui.FileOutput->setEnabled(false);
    s.Edited = true;
    ui.CmdAddFile->setEnabled(false);
    ctx_.setFrameSize();
    ctx_.showSize();
    enableQuarterTurns();
}

void BitImageCommands::setBIMode(int mode)
{
    static const char* const texts[4] = {"Set to Normal Size", "Set to double Width size", "Set to double Height size",
                                         "Set to Quadruple size"};
    const MainUi& ui = ctx_.ui();
    for (QAction* item : ui.SetBIMode)
        item->setChecked(false);
    ctx_.state().PrintSizeMode = quint8(mode);
    ui.SetBIMode[mode]->setChecked(true);
    ctx_.StatusText(QLatin1String(texts[mode]));
}

void BitImageCommands::enableQuarterTurns()
{
    const bool fits = EditPixels::QuarterTurnFits(ctx_.state().ImgWidth, ctx_.state().ImgHeight);
    ctx_.ui().Edit90turn->setEnabled(fits);
    ctx_.ui().Edit270turn->setEnabled(fits);
}
