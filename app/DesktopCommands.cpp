#include "app/DesktopCommands.h"

#include "app/CommandContext.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BitImageFileCommands.h"
#include "bitimage/OpenPictureCommand.h"
#include "printer/ops/RegistrationCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace {

// The desktop's own key for the item; where its key scheme has none, the key most desktops use.
void setStandardKey(QAction* action, QKeySequence::StandardKey key, const QKeySequence& otherwise = {})
{
    if (!action)
        return;
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (!keys.isEmpty())
        action->setShortcuts(keys);
    else if (!otherwise.isEmpty())
        action->setShortcut(otherwise);
}

} // namespace

DesktopCommands::DesktopCommands(CommandContext& context, OpenPictureCommand& openPicture, BitImageFileCommands& files,
                                 RegistrationCommands& registration)
    : QObject(context.window()), ctx_(context), openPicture_(openPicture), files_(files), registration_(registration)
{}

void DesktopCommands::connectTo(const MainUi& ui)
{
    // The keys the desktop's own settings give each of these, shown in the menus.
    setStandardKey(ui.FileNew, QKeySequence::New);
    setStandardKey(ui.FileOpen, QKeySequence::Open);
    setStandardKey(ui.FileSave, QKeySequence::Save);
    setStandardKey(ui.FileSaveNew, QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    setStandardKey(ui.FilePaste, QKeySequence::Paste);
    setStandardKey(ui.PrgEnd, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    setStandardKey(ui.EditRestore, QKeySequence::Undo);
    setStandardKey(ui.EditRedo, QKeySequence::Redo);
    setStandardKey(ui.ViewZoomIn, QKeySequence::ZoomIn);
    setStandardKey(ui.ViewZoomOut, QKeySequence::ZoomOut);
    setStandardKey(ui.HelpManual, QKeySequence::HelpContents);
    // No standard key: the one browsers and viewers use.
    if (ui.ViewActualSize)
        ui.ViewActualSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

    connect(ui.FilePaste, &QAction::triggered, this, &DesktopCommands::paste);
    connect(ui.FileOpenRecent, &QMenu::aboutToShow, this, &DesktopCommands::fillRecentMenu);
    fillRecentMenu();
    connect(&openPicture_, &OpenPictureCommand::opened, this, &DesktopCommands::remember);
    connect(&files_, &BitImageFileCommands::loaded, this, &DesktopCommands::remember);

    QWidget* window = ctx_.window();
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    ui.LstNVBI->setAcceptDrops(true);
    ui.LstNVBI->viewport()->setAcceptDrops(true);
    ui.LstNVBI->viewport()->installEventFilter(this);
}

const QStringList& DesktopCommands::recentFiles() const
{
    return ctx_.state().AppSettings.RecentFiles;
}

bool DesktopCommands::isBitImageFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0;
}

QStringList DesktopCommands::localFiles(const QMimeData& data)
{
    QStringList paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}

bool DesktopCommands::openPath(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile()) {
        ctx_.StatusText(QStringLiteral("Image file was not opened."));
        ctx_.services().messages.tell(ctx_.window(), QStringLiteral("The file is not there any more:\n%1").arg(path),
                                      QStringLiteral("File Error!"), QMessageBox::Warning);
        return false;
    }
    if (isBitImageFile(path))
        return openBitImageFile(path);
    return openPicture_.openFile(path);
}

bool DesktopCommands::openBitImageFile(const QString& path)
{
    AppState& s = ctx_.state();
    const QFileInfo file(path);
    const QDir work(s.WorkFolder);
    // A bit image file is always one of the work folder's: one from elsewhere is copied in first,
    // once it reads as a bit image file.
    if (QFileInfo(file.absolutePath()).canonicalFilePath() != QFileInfo(work.absolutePath()).canonicalFilePath()) {
        const BitImageReadResult check = ReadBitImageFile(path);
        if (!check.ok()) {
            ctx_.StatusText(QStringLiteral("Selected file was failed to open."));
            ctx_.services().messages.tell(
                ctx_.window(),
                QStringLiteral("It was failed to open the file.\n\n%1: %2").arg(file.fileName(), check.message),
                QStringLiteral("File Error!"), QMessageBox::Warning);
            return false;
        }
        const QString existing = WorkFolderFiles::resolve(s.WorkFolder, file.fileName());
        const bool exists = QFileInfo::exists(existing);
        if (exists) {
            if (!ctx_.services().messages.askYesNo(ctx_.window(), QStringLiteral("Overwrite the File?"),
                                                   QStringLiteral("Overwrite")))
                return false;
            QFile::remove(existing);
        }
        const QString target = exists ? existing : work.filePath(file.fileName());
        if (!QFile::copy(path, target)) {
            ctx_.StatusText(QStringLiteral("It failed to save the file."));
            ctx_.services().messages.tell(ctx_.window(), QStringLiteral("It failed to save the file."),
                                          QStringLiteral("File Error"), QMessageBox::Warning);
            return false;
        }
        ctx_.refreshFileList();
        return files_.openEntry(QFileInfo(target).fileName());
    }
    ctx_.refreshFileList();
    return files_.openEntry(file.fileName());
}

bool DesktopCommands::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) {
        ctx_.StatusText(QStringLiteral("The clipboard holds no picture."));
        return false;
    }
    const QStringList files = localFiles(*data);
    if (!files.isEmpty())
        return openPath(files.constFirst());
    if (!data->hasImage()) {
        ctx_.StatusText(QStringLiteral("The clipboard holds no picture."));
        return false;
    }
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull()) {
        ctx_.StatusText(QStringLiteral("The clipboard holds no picture."));
        return false;
    }
    return openPicture_.openImage(picture, QStringLiteral("Clipboard.png"));
}

int DesktopCommands::registerFiles(const QStringList& paths)
{
    const MainUi& ui = ctx_.ui();
    int added = 0;
    for (const QString& path : paths) {
        if (!isBitImageFile(path) || ui.CmdAddFile->isHidden() || !ui.SetNVBI->isChecked())
            continue;
        if (!openPath(path) || !ui.CmdAddFile->isEnabled())
            break;
        const int before = ui.LstNVBI->count();
        registration_.add();
        if (ui.LstNVBI->count() > before)
            ++added;
    }
    return added;
}

bool DesktopCommands::eventFilter(QObject* watched, QEvent* event)
{
    const MainUi& ui = ctx_.ui();
    const bool onList = watched == ui.LstNVBI->viewport();
    if (watched != ctx_.window() && !onList)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const QStringList files = localFiles(*drag->mimeData());
        bool wanted = !files.isEmpty() || drag->mimeData()->hasImage();
        if (onList)
            wanted = !files.isEmpty() && std::all_of(files.cbegin(), files.cend(), &DesktopCommands::isBitImageFile);
        if (!wanted)
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = localFiles(*drop->mimeData());
        const QImage picture = files.isEmpty() && drop->mimeData()->hasImage()
                                   ? qvariant_cast<QImage>(drop->mimeData()->imageData())
                                   : QImage();
        if (files.isEmpty() && picture.isNull())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The drop's own event ends first: the questions the commands may ask are modal.
        QMetaObject::invokeMethod(
            this,
            [this, files, picture, onList] {
                if (onList)
                    registerFiles(files);
                else if (!files.isEmpty())
                    openPath(files.constFirst());
                else
                    openPicture_.openImage(picture, QStringLiteral("Dropped picture.png"));
            },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

void DesktopCommands::remember(const QString& path)
{
    QStringList& recent = ctx_.state().AppSettings.RecentFiles;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > MaxRecent)
        recent.removeLast();
    fillRecentMenu();
}

void DesktopCommands::fillRecentMenu()
{
    QMenu* menu = ctx_.ui().FileOpenRecent;
    if (!menu)
        return;
    menu->clear();
    const QStringList& recent = recentFiles();
    int number = 0;
    for (const QString& path : recent) {
        ++number;
        // The number is the access key; "&" in a name is shown as it is.
        QString name = QFileInfo(path).fileName();
        name.replace(u'&', QLatin1String("&&"));
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(number).arg(name));
        action->setObjectName(QStringLiteral("FileRecent%1").arg(number));
        action->setToolTip(path);
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
    menu->menuAction()->setEnabled(!recent.isEmpty());
}

void DesktopCommands::openRecent(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        // Said with its name, and taken off the list.
        ctx_.StatusText(QStringLiteral("Image file was not opened."));
        ctx_.services().messages.tell(ctx_.window(), QStringLiteral("The file is not there any more:\n%1").arg(path),
                                      QStringLiteral("Open Recent"), QMessageBox::Warning);
        ctx_.state().AppSettings.RecentFiles.removeAll(path);
        fillRecentMenu();
        return;
    }
    openPath(path);
}
