#include "bitimage/BmpExportCommand.h"

#include "app/Main.h"
#include "app/WorkFolder.h"
#include "bitimage/BmpExport.h"

#include <QDir>
#include <QProgressBar>

BmpExportCommand::BmpExportCommand(Main& main) : QObject(&main), main_(main) {}

bool BmpExportCommand::run(const QString& entry)
{
    AppState& s = main_.state();
    const MainUi& ui = main_.ui();
    main_.StatusText(QStringLiteral("Now Saving... BMP file: ") + s.DatFileName);
    s.DialogCancelled = true; // until the file is written
    main_.setBusy(true);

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
        main_.StatusText(QStringLiteral("BMP file was completed."));
    } else {
        main_.services().messages.tell(&main_, QStringLiteral("It failed to making the BMP file."),
                                       QStringLiteral("Error!"), QMessageBox::Information);
        main_.StatusText(QString());
    }

    const bool written = !s.DialogCancelled;
    ui.PrBar->hide();
    main_.setBusy(false);
    if (!s.PictureFileName.isEmpty())
        s.DatFileName.clear();
    return written;
}
