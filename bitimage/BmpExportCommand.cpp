#include "bitimage/BmpExportCommand.h"

#include "app/CommandContext.h"
#include "app/WorkFolder.h"
#include "bitimage/BmpExport.h"

#include <QDir>
#include <QProgressBar>

BmpExportCommand::BmpExportCommand(CommandContext& context) : QObject(context.window()), ctx_(context) {}

bool BmpExportCommand::run(const QString& entry)
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    ctx_.StatusText(QStringLiteral("Now Saving... BMP file: ") + s.DatFileName);
    s.DialogCancelled = true; // until the file is written
    ctx_.setBusy(true);

    s.PicGRArea.alignOriginToOffset();
    ui.PrBar->setValue(0);
    ui.PrBar->setMaximum(s.ImgWidth);
    ui.PrBar->show();
    const QImage picture = BitImageAreaPicture(s.PicGRArea, s.ImgWidth, s.ImgHeight);
    const QString path = entry.isEmpty()
                             ? WorkFolderFiles::resolve(s.WorkFolder, s.DatFileName + QStringLiteral(".BMP"))
                             : QDir(s.WorkFolder).filePath(entry);
    if (!s.DatFileName.isEmpty() && WriteBmpFile(path, picture)) {
        s.DialogCancelled = false;
        s.Edited = false;
        ctx_.StatusText(QStringLiteral("BMP file was completed."));
    } else {
        ctx_.services().messages.tell(ctx_.window(), QStringLiteral("It failed to making the BMP file."),
                                      QStringLiteral("Error!"), QMessageBox::Critical);
        ctx_.StatusText(QString());
    }

    const bool written = !s.DialogCancelled;
    ui.PrBar->hide();
    ctx_.setBusy(false);
    if (!s.PictureFileName.isEmpty())
        s.DatFileName.clear();
    return written;
}
