#include "bitimage/OpenPictureCommand.h"

#include "app/CommandContext.h"
#include "app/UpDown.h"
#include "bitimage/BitImageCommands.h"
#include "bitimage/PictureImport.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QStandardPaths>

OpenPictureCommand::OpenPictureCommand(CommandContext& context, BitImageCommands& bitImage)
    : QObject(context.window()), ctx_(context), bitImage_(bitImage)
{}

bool OpenPictureCommand::run()
{
    AppState& s = ctx_.state();
    ctx_.StatusText(QStringLiteral("Open the Bit Image File"));

    const QString path = ctx_.services().fileDialog.getOpenFileName(
        ctx_.window(), {QStringLiteral("Open the Image File"), PictureFileFilter(), startFolder(), s.PictureFileName});
    const QFileInfo chosen(path);
    if (path.isEmpty() || chosen.fileName().isEmpty()) {
        ctx_.StatusText(QStringLiteral("Image file was not opened."));
        return false;
    }
    return openFile(path);
}

QString OpenPictureCommand::startFolder() const
{
    if (!lastFolder_.isEmpty())
        return lastFolder_;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    const QString home = QDir::homePath();
    return QFileInfo(home).isDir() ? home : ctx_.state().WorkFolder;
}

bool OpenPictureCommand::openImage(const QImage& picture, const QString& fileName)
{
    if (picture.isNull())
        return false;
    // A new private folder each time: the picture that is open keeps its own file.
    auto folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->isValid() ? folder->filePath(fileName) : QString();
    if (path.isEmpty() || !picture.save(path, "PNG")) {
        tellFailure();
        return false;
    }
    const bool opened = openPicture(path, false);
    if (opened)
        pasted_ = std::move(folder);
    return opened;
}

bool OpenPictureCommand::openFile(const QString& path)
{
    return openPicture(path, true);
}

bool OpenPictureCommand::openPicture(const QString& path, bool chosenByUser)
{
    AppState& s = ctx_.state();
    const QFileInfo chosen(path);
    if (chosenByUser)
        lastFolder_ = chosen.absolutePath();

    // The picture is read before the edited image may be given up for it: one that cannot be read
    // leaves the edited image where it is.
    const PictureLoadResult loaded = LoadPicture(path, s.AppSettings.PictureFit);
    if (!loaded.ok() && s.Edited) {
        tellFailure();
        return false;
    }
    bitImage_.New();
    if (s.Edited) {
        ctx_.StatusText(QStringLiteral("Opening the file was canceled."));
        return false;
    }
    s.DatFileName.clear();
    s.PictureFileName = chosen.fileName();
    const bool shown = show(path, loaded);
    if (shown && chosenByUser)
        Q_EMIT opened(path);
    return shown;
}

bool OpenPictureCommand::refit()
{
    AppState& s = ctx_.state();
    if (!s.holdsOpenedPicture() || path_.isEmpty())
        return false;
    // Positions in the history belong to the old scale.
    ctx_.ClearUndo();
    return load(path_);
}

bool OpenPictureCommand::load(const QString& path)
{
    return show(path, LoadPicture(path, ctx_.state().AppSettings.PictureFit));
}

bool OpenPictureCommand::show(const QString& path, const PictureLoadResult& loaded)
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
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
    ctx_.growToImage();
    ctx_.showSize();

    ctx_.setFrameSize();
    s.PicGRArea.placePicture(s.LoadedPicture);
    ctx_.canvasChanged();

    ui.ScrUD->setEnabled(true);
    ui.ScrLR->setEnabled(true);
    ctx_.StatusText(QStringLiteral("Lead the BitImag. (") + s.PictureFileName + QStringLiteral(")"));
    ui.FileSaveNew->setEnabled(true);
    ui.EditReduction->setEnabled(false);
    ui.EditExpand->setEnabled(false);
    ui.MenuEdit->menuAction()->setEnabled(true);
    bitImage_.enableQuarterTurns();
    s.AppSettings.BIWidth = s.ImgWidth;
    s.AppSettings.BIHeight = s.ImgHeight;
    ctx_.setCanvasDraggable(true);
    Q_EMIT shown();
    return true;
}

void OpenPictureCommand::tellFailure()
{
    ctx_.StatusText(QStringLiteral("Select file is not opened."));
    ctx_.services().messages.tell(ctx_.window(), QStringLiteral("Select file is not opened."),
                                  QStringLiteral("File Error!"), QMessageBox::Warning);
}

void OpenPictureCommand::failed()
{
    AppState& s = ctx_.state();
    tellFailure();
    s.PictureFileName.clear();
    s.LoadedPicture = QImage();
    s.PicGRArea.clear();
    ctx_.canvasChanged();
}
