#include "bitimage/OpenPictureCommand.h"

#include "app/Main.h"
#include "app/UpDown.h"
#include "bitimage/BitImageCommands.h"
#include "bitimage/PictureImport.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

OpenPictureCommand::OpenPictureCommand(Main& main)
    : QObject(&main), main_(main)
{
}

bool OpenPictureCommand::run()
{
    AppState& s = main_.state();
    main_.StatusText(QStringLiteral("Open the Bit Image File"));

    const QString path = main_.services().fileDialog.getOpenFileName(
        &main_, {QStringLiteral("Open the Image File"), PictureFileFilter(),
                 lastFolder_.isEmpty() ? s.WorkFolder : lastFolder_, s.PictureFileName});
    const QFileInfo chosen(path);
    if (path.isEmpty() || chosen.fileName().isEmpty()) {
        main_.StatusText(QStringLiteral("Image file was not opened."));
        return false;
    }
    lastFolder_ = chosen.absolutePath();

    main_.bitImageCommands().New();
    if (s.Edited) {
        main_.StatusText(QStringLiteral("Opening the file was canceled."));
        return false;
    }
    s.DatFileName.clear();
    s.PictureFileName = chosen.fileName();
    return load(path);
}

bool OpenPictureCommand::refit()
{
    AppState& s = main_.state();
    if (!s.holdsOpenedPicture() || path_.isEmpty())
        return false;
    // Positions in the history belong to the old scale.
    main_.ClearUndo();
    return load(path_);
}

bool OpenPictureCommand::load(const QString& path)
{
    AppState& s = main_.state();
    const MainUi& ui = main_.ui();
    const PictureLoadResult loaded = LoadPicture(path, s.AppSettings.PictureFit);
    if (!loaded.ok()) {
        path_.clear();
        failed();
        return false;
    }
    path_ = path;
    s.LoadedPicture = loaded.picture;
    QSize size = BitImageSizeForPicture(loaded.picture.size());
    if (!ui.ViewAutoBISize->isChecked())
        size = QSize(s.AppSettings.BIWidth, s.AppSettings.BIHeight);
    s.ImgWidth = qint16(size.width());
    s.ImgHeight = qint16(size.height());
    main_.showSize();

    main_.setFrameSize();
    s.PicGRArea.placePicture(s.LoadedPicture);
    main_.canvasChanged();

    ui.ScrUD->setEnabled(true);
    ui.ScrLR->setEnabled(true);
    main_.StatusText(QStringLiteral("Lead the BitImag. (") + s.PictureFileName + QStringLiteral(")"));
    ui.FileSaveNew->setEnabled(true);
    ui.EditReduction->setEnabled(false);
    ui.EditExpand->setEnabled(false);
    ui.MenuEdit->menuAction()->setEnabled(true);
    main_.bitImageCommands().enableQuarterTurns();
    s.AppSettings.BIWidth = s.ImgWidth;
    s.AppSettings.BIHeight = s.ImgHeight;
    main_.setCanvasDraggable(true);
    return true;
}

void OpenPictureCommand::failed()
{
    AppState& s = main_.state();
    main_.StatusText(QStringLiteral("Select file is not opened."));
    main_.services().messages.tell(&main_, QStringLiteral("Select file is not opened."), QStringLiteral("File Error!"),
                                   QMessageBox::Warning);
    s.PictureFileName.clear();
    s.LoadedPicture = QImage();
    s.PicGRArea.clear();
    main_.canvasChanged();
}
