#include "printer/ops/TransferCommands.h"

#include "app/Main.h"
#include "bitimage/BitImageFile.h"
#include "printer/link/PrinterLinkCommands.h"
#include "printer/ops/DlgNVOut.h"
#include "printer/ops/DlgNVPrn.h"
#include "printer/ops/PrinterCommands.h"
#include "printer/ops/RegistrationCommands.h"

#include <QAction>
#include <QProgressBar>

namespace {

const QString FailedText = QStringLiteral("It was failed to send the data.");

// The download transfer's progress on the main window's bar.
class BarProgress final : public TransferProgress
{
public:
    explicit BarProgress(Main& main) : main_(main) {}
    void statusText(const QString& text) override { main_.StatusText(text); }
    // The bar shows once the transfer gives it its range, which it does only after the header
    // went out: a header that failed leaves no bar with stale values during the wait.
    void setMaximum(int maximum) override
    {
        main_.ui().PrBar->setMaximum(maximum);
        main_.ui().PrBar->show();
    }
    void setValue(int value) override { main_.ui().PrBar->setValue(value); }

private:
    Main& main_;
};

} // namespace

TransferCommands::TransferCommands(Main& main, RegistrationCommands& registration)
    : QObject(&main)
    , main_(main)
    , registration_(registration)
    , link_{main.state(), main.printerLink().channel(), main.services().clock}
{}

void TransferCommands::connectTo(const MainUi& ui)
{
    connect(ui.FileOutput, &QAction::triggered, this, &TransferCommands::sendData);
    connect(ui.FileNVBIPrint, &QAction::triggered, this, &TransferCommands::nvPrint);
    connect(ui.FileNVBIClear, &QAction::triggered, this, &TransferCommands::nvClear);
    connect(ui.FilePrinterStatus, &QAction::triggered, this, &TransferCommands::printerStatus);
}

void TransferCommands::sendData()
{
    AppState& s = main_.state();
    const bool nv = registration_.nvMode();
    main_.StatusText(QStringLiteral("BitImage data is sent."));

    // Every listed file must read as a bit image before the first byte goes out: an FS q cut
    // short by a bad file would leave the printer waiting for images that never come.
    if (nv) {
        const NvFileProblem problem = CheckNvFiles(s.WorkFolder, registration_.entries());
        if (!problem.ok()) {
            main_.services().messages.tell(&main_, QStringLiteral("%1.Dat: %2").arg(problem.name, problem.message),
                                           QStringLiteral("File Error!"), QMessageBox::Critical);
            main_.StatusText(FailedText);
            return;
        }
    }

    // A file holds no NV memory: the check box is offered for printers only.
    const bool printer = nv && !s.AppSettings.OutputToFile;
    MessageBoxFacade::Question question{QStringLiteral("Is Printer ready?"), QStringLiteral("Send the Bit Image data"),
                                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information,
                                        QMessageBox::Ok};
    if (printer)
        question.checkBox = QStringLiteral("Skip if the printer holds these images unchanged");
    bool skipUnchanged = false;
    const auto answer = main_.services().messages.show(&main_, question, &skipUnchanged);
    s.DialogResult.clear();
    if (answer != QMessageBox::Ok) {
        main_.StatusText(QStringLiteral("Print was canceled."));
        return;
    }
    QList<SendHistory::Image> images;
    if (nv) {
        images = nvImages();
        if (printer && !nvWriteMayGo(images, skipUnchanged))
            return;
    } else {
        BitImage dots(s.ImgWidth, s.ImgHeight);
        const QStringList columns(s.ColumnHex.begin(),
                                  s.ColumnHex.begin() + std::clamp<int>(s.ImgWidth, 0, AppState::MaxColumns));
        dots.columns = QByteArray::fromHex(columns.join(QString()).toLatin1());
        images = {{QStringLiteral("1"), SendHistory::DotsHash(dots)}};
    }
    const QDateTime started = QDateTime::currentDateTimeUtc();
    if (s.AppSettings.OutputToFile)
        PrepareOutputFile(link_);

    sentBytes_ = 0;
    link_.channel.OpenChannel();
    if (!s.SendError) {
        if (nv)
            sendNv();
        else
            sendDownload();
    }
    if (!nv)
        sentBytes_ = link_.channel.bytesSent();
    link_.channel.CloseChannel();
    main_.setBusy(false);

    QString reason;
    if (s.SendError)
        main_.StatusText(reason = FailedText);
    else if (s.DialogResult.isEmpty())
        main_.StatusText(reason = QStringLiteral("NV BitImage data was sent."));
    else
        reason = nv ? QStringLiteral("NV BitImage data was sent.") : QStringLiteral("DownLoad BitImage data was sent.");
    record(nv ? QStringLiteral("nv-send") : QStringLiteral("download"), images, started, sentBytes_, reason,
           printer && (sentBytes_ > 0 || !s.SendError));
}

QString TransferCommands::destination() const
{
    return SendHistory::ProgramDestination(main_.state().AppSettings, link_.channel.outputFilePath());
}

QList<SendHistory::Image> TransferCommands::nvImages() const
{
    const AppState& s = main_.state();
    const QStringList names = registration_.entries();
    const bool graphics = s.AppSettings.PrinterCommands == PrinterCommandSet::Graphics;
    const QStringList keys = CommandSet::defaultKeys(1, int(names.size()));
    QList<SendHistory::Image> images;
    for (int i = 0; i < names.size(); ++i) {
        const BitImageReadResult read = ReadBitImageFile(NvFilePath(s.WorkFolder, names[i]));
        images.append({graphics ? keys[i] : QString::number(i + 1), SendHistory::DotsHash(read.data.dots)});
    }
    return images;
}

void TransferCommands::record(const QString& operation, const QList<SendHistory::Image>& images,
                              const QDateTime& started, qint64 bytes, const QString& reason, bool nvWrite)
{
    const AppState& s = main_.state();
    SendHistory::Row row;
    row.started = started;
    row.ended = QDateTime::currentDateTimeUtc();
    row.destination = destination();
    row.operation = operation;
    row.commands = s.AppSettings.PrinterCommands == PrinterCommandSet::Graphics ? QStringLiteral("graphics")
                                                                                : QStringLiteral("bit-image");
    row.images = images;
    row.bytes = bytes;
    row.seconds = double(started.msecsTo(row.ended)) / 1000.0;
    row.status = s.StopRequest ? QStringLiteral("stopped")
                 : s.SendError ? QStringLiteral("failed")
                               : QStringLiteral("ok");
    row.reason = reason;
    row.nvWrite = nvWrite;
    SendHistory::Store store(SendHistory::ProgramLocation(s.WorkFolder, s.AppSettings.History));
    store.open();
    store.add(std::move(row));
    store.flush();
    const QStringList warnings = store.takeWarnings();
    if (!warnings.isEmpty())
        main_.services().messages.tell(&main_, warnings.join(u'\n'), QStringLiteral("Send History"),
                                       QMessageBox::Warning);
}

bool TransferCommands::nvWriteMayGo(const QList<SendHistory::Image>& images, bool skipUnchanged)
{
    AppState& s = main_.state();
    SendHistory::Store store(SendHistory::ProgramLocation(s.WorkFolder, s.AppSettings.History));
    if (!store.open())
        return true; // the warning comes with the row of this send
    const QString to = destination();
    const QString commands = s.AppSettings.PrinterCommands == PrinterCommandSet::Graphics ? QStringLiteral("graphics")
                                                                                          : QStringLiteral("bit-image");
    if (skipUnchanged) {
        const std::optional<SendHistory::Row> last = store.lastNvChange(to);
        bool same = SendHistory::SameNvImages(last, commands, images);
        if (same && commands == u"graphics") {
            // The printer says which keys it holds; one missing means the images go after all.
            const PrinterStatusReport report = RunPrinterStatus(link_);
            s.SendError = false;
            for (const SendHistory::Image& image : images)
                same = same && report.nvGraphicsKeys && report.nvGraphicsKeys->contains(image.key);
        }
        if (same) {
            const QString since = SendHistory::LocalTimeText(last->started);
            main_.StatusText(QStringLiteral("NV BitImage data is unchanged since %1.").arg(since));
            SendHistory::Row row;
            row.started = row.ended = QDateTime::currentDateTimeUtc();
            row.destination = to;
            row.operation = QStringLiteral("nv-send");
            row.commands = commands;
            row.images = images;
            row.status = QStringLiteral("ok");
            row.reason = QStringLiteral("unchanged");
            store.add(std::move(row));
            store.flush();
            return false;
        }
    }
    const SendHistory::NvWrites writes = store.nvWritesSince(to, SendHistory::StartOfToday());
    const std::optional<QString> why = SendHistory::NvGuardReason(writes, s.AppSettings.NVWritesPerDay);
    if (!why)
        return true;
    QString text = *why;
    text[0] = text[0].toUpper();
    if (main_.services().messages.askYesNo(&main_,
                                           QStringLiteral("%1.\n\nWrite the NV bit images all the same?").arg(text),
                                           QStringLiteral("NV memory")))
        return true;
    main_.StatusText(QStringLiteral("Print was canceled."));
    return false;
}

void TransferCommands::sendNv()
{
    AppState& s = main_.state();
    const QStringList names = registration_.entries();
    main_.StatusText(QStringLiteral("Send the NV BitImage Data"));
    QString failure;
    {
        DlgNVPrn dialog(link_, names, main_);
        dialog.exec();
        failure = dialog.result().failure;
    }
    sentBytes_ = link_.channel.bytesSent();
    link_.channel.CloseChannel();
    main_.WaitMs(200);
    // The printer's answers said the images did not all arrive: the operator learns which and why.
    if (!failure.isEmpty())
        main_.services().messages.tell(&main_, failure, QStringLiteral("Printer Answer"), QMessageBox::Warning);

    if (!s.SendError) {
        s.DialogResult = PrinterCommands::printRange(int(names.size()));
        if (!s.AppSettings.OutputToFile)
            nvPrint();
    }
    if (s.DialogResult == u"P")
        s.SendError = false;
}

void TransferCommands::sendDownload()
{
    AppState& s = main_.state();
    main_.setBusy(true);
    main_.StatusText(QStringLiteral("Send the DownLoad BitImage data"));
    const QStringList columns(s.ColumnHex.begin(),
                              s.ColumnHex.begin() + std::clamp<int>(s.ImgWidth, 0, AppState::MaxColumns));
    BarProgress progress(main_);
    RunDownload(link_, columns, s.ImgWidth, s.ImgHeight, s.PrintSizeMode, progress);
    main_.ui().PrBar->hide();
}

void TransferCommands::nvPrint()
{
    AppState& s = main_.state();
    main_.StatusText(QStringLiteral("Print of NV BitImage"));
    // After a batch the print belongs to the batch's row of the history.
    const bool afterBatch = s.DialogResult.size() == 4;
    if (afterBatch) {
        s.DialogCancelled = false;
    } else {
        s.DialogCancelled = true;
        DlgNVOut dialog(s, &main_);
        dialog.exec();
    }
    if (s.DialogCancelled)
        return;

    main_.StatusText(QStringLiteral("NV BitImage is printing..."));
    const int first = s.DialogResult.left(2).toInt();
    const int last = s.DialogResult.right(2).toInt();
    s.DialogResult.clear();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const bool sent = RunNvPrint(link_, first, last, s.PrintSizeMode);
    main_.StatusText(sent ? QStringLiteral("NV BitImage print was sent.") : FailedText);
    if (!afterBatch)
        record(QStringLiteral("nv-print"), {}, started, link_.channel.bytesSent(),
               sent ? QStringLiteral("NV print of images %1 to %2 sent").arg(first).arg(last) : FailedText, false);
}

void TransferCommands::nvClear()
{
    main_.StatusText(QStringLiteral("Clear of NV BitImage area"));
    // It wipes every logo in the printer and is the first item of its menu: easy to hit by mistake.
    if (!main_.services().messages.askYesNo(&main_, QStringLiteral("Clear all NV bit images in the printer?"),
                                            QStringLiteral("Clear of NV BitImage area")))
        return;
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const bool sent = RunNvClear(link_, main_.state().AppSettings.NVClearKey);
    main_.StatusText(sent ? QStringLiteral("Clear data for NV BitImage was sent.")
                          : QStringLiteral("It was failed to sent the data."));
    record(QStringLiteral("nv-clear"), {}, started, link_.channel.bytesSent(),
           sent ? QStringLiteral("NV bit image area clear sent") : FailedText, false);
}

void TransferCommands::printerStatus()
{
    main_.StatusText(QStringLiteral("Printer Status"));
    main_.setBusy(true);
    const PrinterStatusReport report = RunPrinterStatus(link_);
    main_.setBusy(false);
    QString text;
    if (!report.canAnswer) {
        text = QStringLiteral("The printer cannot answer over this interface (output file or parallel port).");
    } else if (!report.answered) {
        text = QStringLiteral("The printer did not answer: %1").arg(report.failure);
    } else {
        QStringList lines;
        for (const auto& [name, value] : report.lines)
            lines.append(name.left(1).toUpper() + name.mid(1) + QStringLiteral(": ") + value);
        text = lines.join(u'\n');
    }
    main_.services().messages.tell(&main_, text, QStringLiteral("Printer Status"),
                                   report.answered ? QMessageBox::Information : QMessageBox::Warning);
    main_.StatusText(report.answered ? QStringLiteral("Printer Status was read.")
                                     : QStringLiteral("It was failed to read the printer status."));
}
