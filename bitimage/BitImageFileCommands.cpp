#include "bitimage/BitImageFileCommands.h"

#include "app/CommandContext.h"
#include "app/UpDown.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageCommands.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BmpExportCommand.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgSave.h"
#include "bitimage/PictureDots.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

BitImageFileCommands::BitImageFileCommands(CommandContext& context, BitImageCommands& bitImage,
                                           BmpExportCommand& bmpExport)
    : QObject(context.window()), ctx_(context), bitImage_(bitImage), bmpExport_(bmpExport)
{}

void BitImageFileCommands::connectTo(const MainUi& ui)
{
    connect(ui.FileList, &QListWidget::itemSelectionChanged, this, &BitImageFileCommands::selectionChanged);
    connect(ui.FileSave, &QAction::triggered, this, &BitImageFileCommands::save);
    connect(ui.FileSaveNew, &QAction::triggered, this, &BitImageFileCommands::saveAs);
}

QString BitImageFileCommands::selectedFile() const
{
    const auto items = ctx_.ui().FileList->selectedItems();
    return items.isEmpty() ? QString() : items.constFirst()->text();
}

void BitImageFileCommands::reselect(const QString& fileName)
{
    QListWidget* list = ctx_.ui().FileList;
    const QSignalBlocker blocker(list);
    const auto found = fileName.isEmpty() ? QList<QListWidgetItem*>() : list->findItems(fileName, Qt::MatchExactly);
    if (found.isEmpty()) {
        list->clearSelection();
        list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    } else {
        list->setCurrentItem(found.constFirst());
    }
}

void BitImageFileCommands::clearSelection()
{
    selected_.clear();
    reselect(QString());
}

bool BitImageFileCommands::openEntry(const QString& fileName)
{
    QListWidget* list = ctx_.ui().FileList;
    const auto found = list->findItems(fileName, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    if (selectedFile() == fileName) {
        // Chosen again: read again, as after a new choice.
        if (ctx_.state().Edited &&
            !ctx_.services().messages.askYesNo(ctx_.window(), QStringLiteral("The Bit image is edited. Is it cleared?"),
                                               QStringLiteral("New file")))
            return false;
        return load();
    }
    list->setCurrentItem(found.constFirst());
    list->scrollToItem(found.constFirst());
    return selectedFile() == fileName && ctx_.state().DatFileName == BitImageNameOf(fileName).toUpper() &&
           !ctx_.state().Edited;
}

void BitImageFileCommands::selectionChanged()
{
    const QString chosen = selectedFile();
    // The list keeps its entry selected, as a list box does: Ctrl+click cannot take it away.
    if (chosen.isEmpty() && !selected_.isEmpty()) {
        reselect(selected_);
        return;
    }
    // Unsaved edits are not thrown away by a stray click in the list: ask as New does. A file that
    // cannot be read is refused before the question, and the edited image stays.
    if (!reloading_ && !chosen.isEmpty() && ctx_.state().Edited) {
        const BitImageReadResult check = ReadBitImageFile(QDir(ctx_.state().WorkFolder).filePath(chosen));
        if (!check.ok()) {
            tellLoadFailure(chosen, check.message);
            reselect(selected_);
            return;
        }
        if (!ctx_.services().messages.askYesNo(ctx_.window(), QStringLiteral("The Bit image is edited. Is it cleared?"),
                                               QStringLiteral("New file"))) {
            reselect(selected_);
            return;
        }
    }
    load();
}

bool BitImageFileCommands::load()
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();

    ctx_.ClearUndo();
    ui.FileList->setToolTip(QString());
    s.LoadedPicture = QImage();

    const QString entry = selectedFile();
    selected_ = entry;
    if (entry.isEmpty())
        return false;

    s.Edited = false;
    ui.PicGRArea->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    ctx_.setBusy(true);
    s.DatFileName = BitImageNameOf(entry).toUpper();
    ui.CmdAddFile->setEnabled(ui.LstNVBI->count() < 20);

    s.clearColumnHex();
    ui.HScroll->setValue(0);
    ui.VScroll->setValue(0);
    s.PicGRArea.CanvasOffset = Canvas::StartPosition;
    s.PicGRArea.CanvasOrigin = Canvas::StartPosition;
    ctx_.canvasChanged();

    // The entry names the file exactly, also when names that differ only in case stand side by side.
    const QString path = QDir(s.WorkFolder).filePath(entry);
    ui.PrBar->setValue(0);
    ui.PrBar->setMaximum(int(std::clamp<qint64>(QFileInfo(path).size(), 1, BitImageFileLimits::MaxBytes)));
    ui.PrBar->show();
    const BitImageReadResult read =
        ReadBitImageFile(path, [&ui](qint64 characters) { ui.PrBar->setValue(int(characters)); });
    if (!read.ok()) {
        loadFailed(entry, read.message);
        return false;
    }

    s.ImgWidth = qint16(read.data.dots.width);
    s.ImgHeight = qint16(read.data.dots.height);
    ctx_.setFrameSize();
    s.PicGRArea.clear();
    ctx_.showSize();
    s.PicGRArea.drawDots(read.data.dots);
    std::copy(read.data.columnHex.cbegin(), read.data.columnHex.cend(), s.ColumnHex.begin());
    ctx_.canvasChanged();

    ctx_.StatusText(QStringLiteral("View of BitImage file : ") + s.DatFileName);
    ui.PrBar->setValue(ui.PrBar->maximum());
    ui.PicGRArea->setToolTip(s.DatFileName);
    ctx_.WaitMs(200);
    ui.PrBar->setValue(0);
    ui.PrBar->hide();

    ui.FileSave->setEnabled(true);
    ui.FileSaveNew->setEnabled(true);
    if (ui.LstNVBI->count() > 0 || ui.CmdAddFile->isHidden())
        ui.FileOutput->setEnabled(true);
    ctx_.setBusy(false);

    bool registered = false;
    for (int row = 0; row < ui.LstNVBI->count(); ++row)
        registered = registered || ui.LstNVBI->item(row)->text().trimmed().toUpper() == s.DatFileName;
    for (QWidget* control : {static_cast<QWidget*>(ui.ScrUD), static_cast<QWidget*>(ui.ScrLR)})
        control->setEnabled(!registered);
    ui.SetBISize->setEnabled(!registered);
    ui.SetDefaultBISize->setEnabled(!registered);
    ui.MenuEdit->menuAction()->setEnabled(!registered);
    ctx_.setCanvasDraggable(!registered);
    bitImage_.enableQuarterTurns();

    s.AppSettings.BIWidth = s.ImgWidth;
    s.AppSettings.BIHeight = s.ImgHeight;
    ui.PicGRArea->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    Q_EMIT loaded(path);
    return true;
}

void BitImageFileCommands::tellLoadFailure(const QString& entry, const QString& reason)
{
    ctx_.StatusText(QStringLiteral("Selected file was failed to open."));
    // The reader's reason, named by the file as the send-time check names it.
    ctx_.services().messages.tell(ctx_.window(),
                                  QStringLiteral("It was failed to open the file.\n\n%1: %2").arg(entry, reason),
                                  QStringLiteral("File Error!"), QMessageBox::Warning);
}

void BitImageFileCommands::loadFailed(const QString& entry, const QString& reason)
{
    const MainUi& ui = ctx_.ui();
    bitImage_.New();
    tellLoadFailure(entry, reason);
    ui.PrBar->setValue(0);
    ui.PrBar->hide();
    ctx_.setBusy(false);
    ui.PicGRArea->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

bool BitImageFileCommands::save()
{
    return saveTo(QString());
}

QString BitImageFileCommands::savePath(const QString& entry) const
{
    const AppState& s = ctx_.state();
    const QDir folder(s.WorkFolder);
    if (!entry.isEmpty())
        return folder.filePath(entry);
    // DatFileName is the loaded name upper-cased, which need not name the file any more ("straße" reads
    // "STRASSE"); the entry the canvas shows is the file it came from.
    if (!selected_.isEmpty() && BitImageNameOf(selected_).toUpper() == s.DatFileName)
        return folder.filePath(selected_);
    return WorkFolderFiles::resolve(s.WorkFolder, s.DatFileName + QStringLiteral(".DAT"));
}

// entry: the work folder's file to write, when the operator picked one; else DatFileName decides.
bool BitImageFileCommands::saveTo(const QString& entry)
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    if (s.DatFileName.isEmpty()) {
        saveFailed();
        return false;
    }

    s.PicGRArea.alignOriginToOffset();
    ui.PrBar->setValue(0);
    ui.PrBar->setMaximum(s.ImgWidth);
    ui.PrBar->show();
    ctx_.setBusy(true);

    const DotChoice choice = s.AppSettings.PictureDots;
    const BitImage dots = choice.method == DotMethod::Rule
                              ? s.PicGRArea.readDots(s.ImgWidth, s.ImgHeight)
                              : CanvasDots(s.PicGRArea, QSize(s.ImgWidth, s.ImgHeight), choice);
    const QString path = savePath(entry);
    QStringList columns;
    if (!WriteBitImageFile(path, dots, ctx_.services().clock.today(), nullptr, &columns)) {
        saveFailed();
        return false;
    }
    s.clearColumnHex();
    std::copy(columns.cbegin(), columns.cend(), s.ColumnHex.begin());

    s.Edited = false;
    ui.PrBar->setValue(ui.PrBar->maximum());
    ui.PrBar->hide();
    ctx_.setBusy(false);
    s.AppSettings.BIWidth = s.ImgWidth;
    s.AppSettings.BIHeight = s.ImgHeight;

    const QString saved = s.DatFileName;
    const QString savedFile = QFileInfo(path).fileName();
    bitImage_.New();
    QCoreApplication::processEvents();
    ctx_.WaitMs(300);

    // The written entry itself; names that differ only in case or in "ß" and "SS" may stand side by side.
    QListWidget* list = ui.FileList;
    auto found = list->findItems(savedFile, Qt::MatchExactly);
    for (int row = 0; row < list->count() && found.isEmpty(); ++row) {
        if (list->item(row)->text().toUpper() == savedFile.toUpper())
            found.append(list->item(row));
    }
    if (!found.isEmpty()) {
        reloading_ = true;
        list->setCurrentItem(found.constFirst());
        reloading_ = false;
    }
    ctx_.StatusText(QStringLiteral("BitImage data was saved to file (") + saved + QStringLiteral(").") + nextStep());
    return true;
}

QString BitImageFileCommands::nextStep() const
{
    const MainUi& ui = ctx_.ui();
    const AppState& s = ctx_.state();
    // What the saved file is for, said where the operator looks: the way on to the printer.
    if (ui.SetDLBI && ui.SetDLBI->isChecked())
        return QStringLiteral(" Send Data prints it at once.");
    for (int row = 0; row < ui.LstNVBI->count(); ++row) {
        if (ui.LstNVBI->item(row)->text().trimmed().toUpper() == s.DatFileName)
            return QStringLiteral(" It is in the NV list; Send Data writes the list into the printer.");
    }
    return QStringLiteral(" Add puts it in the NV list; Send Data writes the list into the printer.");
}

void BitImageFileCommands::saveFailed()
{
    // The image, its size, its name and its unsaved state all stay: nothing was written.
    ctx_.setBusy(false);
    ctx_.StatusText(QStringLiteral("It failed to save the file."));
    ctx_.services().messages.tell(ctx_.window(), QStringLiteral("It failed to save the file."),
                                  QStringLiteral("File Error"), QMessageBox::Warning);
    ctx_.ui().PrBar->hide();
}

void BitImageFileCommands::saveAs()
{
    AppState& s = ctx_.state();
    const QString before = s.DatFileName;
    ctx_.StatusText(QStringLiteral("Save the BitImage."));
    s.DialogCancelled = true;
    QString entry;
    {
        DlgSave dialog(s, ctx_.services().messages, ctx_.window());
        dialog.exec();
        entry = dialog.chosenEntry();
    }
    if (s.DialogCancelled) {
        ctx_.StatusText(QStringLiteral("Save was canceled."));
        return;
    }
    QCoreApplication::processEvents();
    const bool written = s.DialogResult == QStringLiteral("1") ? bmpExport_.run(entry) : saveTo(entry);
    // Nothing carries the new name: an opened picture stays one, and the next Save as proposes the old name.
    if (!written)
        s.DatFileName = before;
}
