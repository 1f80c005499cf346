#include "bitimage/BitImageCommands.h"

#include "bitimage/BitImageFileCommands.h"

#include "app/Main.h"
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

BitImageCommands::BitImageCommands(Main& main)
    : QObject(&main), main_(main)
{
}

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
    AppState& s = main_.state();
    const MainUi& ui = main_.ui();
    if (s.Edited &&
        !main_.services().messages.askYesNo(&main_, QStringLiteral("The Bit image is edited. Is it cleared?"),
                                            QStringLiteral("New file")))
        return false;

    main_.refreshFileList();
    QCoreApplication::processEvents();

    s.ImgWidth = s.AppSettings.BIWidth;
    s.ImgHeight = s.AppSettings.BIHeight;
    main_.setFrameSize();
    s.PicGRArea.reset();
    s.LoadedPicture = QImage();
    main_.canvasChanged();

    ui.VScroll->setValue(0);
    ui.HScroll->setValue(0);
    main_.showSize();

    s.Edited = false;
    s.PicGRArea.clear();
    ui.PicGRArea->setToolTip(QString());

    ui.FileSave->setEnabled(false);
    ui.FileSaveNew->setEnabled(false);
    ui.FileOutput->setEnabled(false);
    ui.SetBISize->setEnabled(true);
    ui.SetDefaultBISize->setEnabled(true);
    main_.bitImageFiles().clearSelection();
    ui.CmdAddFile->setEnabled(false);
    ui.FileList->setEnabled(true);
    ui.ScrUD->setEnabled(false);
    ui.ScrLR->setEnabled(false);
    ui.EditReduction->setEnabled(true);
    ui.EditExpand->setEnabled(true);
    ui.MenuEdit->menuAction()->setEnabled(false);
    main_.setCanvasDraggable(false);
    enableQuarterTurns();

    main_.StatusText(QStringLiteral("New file Set"));
    s.DatFileName.clear();
    s.PictureFileName.clear();
    ui.FileList->setToolTip(ui.FileList->count() == 0 ? QStringLiteral("Registration Bit Image Files") : QString());
    main_.ClearUndo();
    return true;
}

void BitImageCommands::setBISize()
{
    AppState& s = main_.state();
    const MainUi& ui = main_.ui();
    main_.StatusText(QStringLiteral("Set/Edit the Bit image size."));
    s.DialogCancelled = true;
    {
        DlgBISiz dialog(s, &main_);
        dialog.exec();
    }
    if (s.DialogCancelled) {
        main_.StatusText(QStringLiteral("Cancel of BI size "));
        return;
    }

    ui.FileList->setEnabled(true);
    ui.FileOutput->setEnabled(false);
    s.Edited = true;
    ui.CmdAddFile->setEnabled(false);

    main_.setFrameSize();
    s.AppSettings.BIWidth = s.ImgWidth;
    s.AppSettings.BIHeight = s.ImgHeight;
    main_.showSize();

    if (s.holdsOpenedPicture()) {
        s.PicGRArea.clear();
        s.PicGRArea.paintPicture(s.LoadedPicture);
        main_.canvasChanged();
    }
    ui.FileList->setEnabled(false);
    enableQuarterTurns();
}

void BitImageCommands::setDefaultBISize()
{
    AppState& s = main_.state();
    const MainUi& ui = main_.ui();
    s.ImgWidth = s.AppSettings.BIWidth = 256;
    s.ImgHeight = s.AppSettings.BIHeight = 128;
    ui.FileOutput->setEnabled(false);
    s.Edited = true;
    ui.CmdAddFile->setEnabled(false);
    main_.setFrameSize();
    main_.showSize();
    enableQuarterTurns();
}

void BitImageCommands::setBIMode(int mode)
{
    static const char* const texts[4] = {"Set to Normal Size", "Set to double Width size", "Set to double Height size",
                                         "Set to Quadruple size"};
    const MainUi& ui = main_.ui();
    for (QAction* item : ui.SetBIMode)
        item->setChecked(false);
    main_.state().PrintSizeMode = quint8(mode);
    ui.SetBIMode[mode]->setChecked(true);
    main_.StatusText(QLatin1String(texts[mode]));
}

void BitImageCommands::enableQuarterTurns()
{
    const bool fits = EditPixels::QuarterTurnFits(main_.state().ImgWidth, main_.state().ImgHeight);
    main_.ui().Edit90turn->setEnabled(fits);
    main_.ui().Edit270turn->setEnabled(fits);
}
