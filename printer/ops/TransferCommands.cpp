#include "printer/ops/TransferCommands.h"

#include "app/CommandContext.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/PictureDots.h"
#include "printer/link/OutputChannel.h"
#include "printer/ops/DlgNVOut.h"
#include "printer/ops/DlgNVPrn.h"
#include "printer/ops/PrinterCommands.h"
#include "printer/ops/RegistrationCommands.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>

namespace {

const QString FailedText = QStringLiteral("It was failed to send the data.");

// Dots across as printed: double width and quadruple print every dot twice across.
int PrintedWidth(int width, int printSizeMode)
{
    return printSizeMode == 1 || printSizeMode == 3 ? 2 * width : width;
}

// The download transfer's progress on the main window's bar, with its bytes of the total and the
// time left beside it. The transfer does not yield, so both are painted as they change.
class BarProgress final : public TransferProgress
{
public:
    BarProgress(CommandContext& context, SendMeter& meter, const OutputChannel& channel)
        : ctx_(context), meter_(meter), channel_(channel)
    {}
    void statusText(const QString& text) override { ctx_.StatusText(text); }
    // The bar shows once the transfer gives it its range, which it does only after the header
    // went out: a header that failed leaves no bar with stale values during the wait.
    void setMaximum(int maximum) override
    {
        ctx_.ui().PrBar->setMaximum(maximum);
        ctx_.ui().PrBar->show();
        ctx_.ui().StatusSend->show();
        showSent();
    }
    void setValue(int value) override
    {
        if (ctx_.ui().StatusSend->isVisible())
            showSent();
        ctx_.ui().PrBar->setValue(value);
    }

private:
    void showSent()
    {
        meter_.update(channel_.bytesSent());
        QLabel* label = ctx_.ui().StatusSend;
        const QString text = meter_.text();
        if (label->text() == text)
            return;
        label->setText(text);
        label->repaint();
        ctx_.ui().PrBar->repaint();
    }

    CommandContext& ctx_;
    SendMeter& meter_;
    const OutputChannel& channel_;
};

} // namespace

TransferCommands::TransferCommands(CommandContext& context, RegistrationCommands& registration, OutputChannel& channel)
    : QObject(context.window())
    , ctx_(context)
    , registration_(registration)
    , link_{context.state(), channel, context.services().clock}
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
    AppState& s = ctx_.state();
    const bool nv = registration_.nvMode();
    told_ = false;
    ctx_.StatusText(QStringLiteral("BitImage data is sent."));
    if (!lanPortUsable()) {
        ctx_.StatusText(FailedText);
        return;
    }

    // Every listed file must read as a bit image before the first byte goes out: an FS q cut
    // short by a bad file would leave the printer waiting for images that never come.
    if (nv) {
        const NvFileProblem problem = CheckNvFiles(s.WorkFolder, registration_.entries());
        if (!problem.ok()) {
            ctx_.services().messages.tell(ctx_.window(),
                                          QStringLiteral("%1.Dat: %2").arg(problem.name, problem.message),
                                          QStringLiteral("File Error!"), QMessageBox::Critical);
            ctx_.StatusText(FailedText);
            return;
        }
    } else if (!downloadTaken()) {
        ctx_.StatusText(FailedText);
        return;
    }

    if (!widthFitsPaper(nv)) {
        ctx_.StatusText(QStringLiteral("Print was canceled."));
        return;
    }

    // A file holds no NV memory: the check box is offered for printers only.
    const bool printer = nv && !s.AppSettings.OutputToFile;
    MessageBoxFacade::Question question;
    question.text = QStringLiteral("Is Printer ready?");
    question.title = QStringLiteral("Send the Bit Image data");
    question.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    question.icon = QMessageBox::Information;
    question.defaultButton = QMessageBox::Ok;
    if (printer)
        question.checkBox = QStringLiteral("Skip if the printer holds these images unchanged");
    bool skipUnchanged = false;
    const auto answer = ctx_.services().messages.show(ctx_.window(), question, &skipUnchanged);
    s.DialogResult.clear();
    if (answer != QMessageBox::Ok) {
        ctx_.StatusText(QStringLiteral("Print was canceled."));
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
    ctx_.setBusy(false);
    tellFailure(QStringLiteral("Send the Bit Image data"));

    QString reason;
    if (s.SendError)
        ctx_.StatusText(reason = FailedText);
    else if (s.DialogResult.isEmpty())
        ctx_.StatusText(reason = QStringLiteral("NV BitImage data was sent."));
    else
        reason = nv ? QStringLiteral("NV BitImage data was sent.") : QStringLiteral("DownLoad BitImage data was sent.");
    record(nv ? QStringLiteral("nv-send") : QStringLiteral("download"), images, started, sentBytes_, reason,
           printer && (sentBytes_ > 0 || !s.SendError));
}

QString TransferCommands::destination() const
{
    return SendHistory::ProgramDestination(ctx_.state().AppSettings, link_.channel.outputFilePath());
}

QList<SendHistory::Image> TransferCommands::nvImages() const
{
    const AppState& s = ctx_.state();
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
    const AppState& s = ctx_.state();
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
        ctx_.services().messages.tell(ctx_.window(), warnings.join(u'\n'), QStringLiteral("Send History"),
                                      QMessageBox::Warning);
}

bool TransferCommands::nvWriteMayGo(const QList<SendHistory::Image>& images, bool skipUnchanged)
{
    AppState& s = ctx_.state();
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
            ctx_.StatusText(QStringLiteral("NV BitImage data is unchanged since %1.").arg(since));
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
    if (ctx_.services().messages.askYesNo(ctx_.window(),
                                          QStringLiteral("%1.\n\nWrite the NV bit images all the same?").arg(text),
                                          QStringLiteral("NV memory")))
        return true;
    ctx_.StatusText(QStringLiteral("Print was canceled."));
    return false;
}

void TransferCommands::tellFailure(const QString& title)
{
    const AppState& s = ctx_.state();
    if (!s.SendError || s.StopRequest || told_ || link_.channel.failureTold())
        return;
    const QString text = link_.channel.plainFailure();
    if (text.isEmpty())
        return;
    told_ = true;
    ctx_.services().messages.tell(ctx_.window(), text, title, QMessageBox::Warning);
}

bool TransferCommands::lanPortUsable()
{
    const SettingsRecord& s = ctx_.state().AppSettings;
    // The settings file keeps whatever four characters it was given; a port no connection can use
    // is named before anything is opened, with where to mend it.
    if (s.OutputToFile || !link_.lan() || (s.LanSendPort >= 1 && s.LanSendPort <= 65535))
        return true;
    ctx_.services().messages.tell(ctx_.window(),
                                  QStringLiteral("port %1 is not a network port; Set > Interface").arg(s.LanSendPort),
                                  QStringLiteral("Printer Port"), QMessageBox::Warning);
    return false;
}

bool TransferCommands::downloadTaken()
{
    const AppState& s = ctx_.state();
    // GS v 0 of the graphics set takes any size; GS * has a limit, and a printer ignores a larger
    // image, leaving blank paper where the send would look done.
    if (CommandSet::of(s.AppSettings).graphics() || PrinterCommands::downloadFits(s.ImgWidth, s.ImgHeight))
        return true;
    QString why = PrinterCommands::downloadTooLarge(s.ImgWidth, s.ImgHeight);
    why[0] = why[0].toUpper();
    ctx_.services().messages.tell(
        ctx_.window(),
        QStringLiteral("%1.\n\nNothing was sent. Make the image smaller (Set > BitImage Size, "
                       "Edit > Reduction), or choose Set > Printer Commands > Graphics "
                       "(GS ( L, GS v 0), which prints it with GS v 0.")
            .arg(why),
        QStringLiteral("Download BitImage"), QMessageBox::Warning);
    return false;
}

bool TransferCommands::widthFitsPaper(bool nv)
{
    const AppState& s = ctx_.state();
    // The paper's width is known from the fit chosen in Set > Picture Dots; without one there is
    // nothing to compare with.
    const int paper = s.AppSettings.PictureFit;
    if (paper == PictureFit::Natural)
        return true;
    int widest = s.ImgWidth;
    if (nv) {
        widest = 0;
        for (const QString& name : registration_.entries()) {
            const BitImageReadResult read = ReadBitImageFile(NvFilePath(s.WorkFolder, name));
            if (read.ok())
                widest = std::max(widest, read.data.dots.width);
        }
    }
    const int printed = PrintedWidth(widest, s.PrintSizeMode);
    if (printed <= paper)
        return true;
    static const char* const sizes[4] = {"Normal size", "Double Width size", "Double Height size", "Quadruple size"};
    return ctx_.services().messages.askYesNo(
        ctx_.window(),
        QStringLiteral("At %1 the image prints %2 dots wide, wider than the %3-dot paper: the printer cuts it "
                       "at the edge.\nSend it anyway?")
            .arg(QLatin1String(sizes[s.PrintSizeMode & 3]))
            .arg(printed)
            .arg(paper),
        QStringLiteral("Wider than the paper"));
}

void TransferCommands::sendNv()
{
    AppState& s = ctx_.state();
    const QStringList names = registration_.entries();
    ctx_.StatusText(QStringLiteral("Send the NV BitImage Data"));
    QString failure;
    {
        DlgNVPrn dialog(link_, names, ctx_);
        dialog.exec();
        failure = dialog.result().failure;
    }
    sentBytes_ = link_.channel.bytesSent();
    link_.channel.CloseChannel();
    ctx_.WaitMs(200);
    // The printer's answers said the images did not all arrive: the operator learns which and why.
    if (!failure.isEmpty()) {
        told_ = true;
        ctx_.services().messages.tell(ctx_.window(), failure.left(1).toUpper() + failure.mid(1),
                                      QStringLiteral("Printer Answer"), QMessageBox::Warning);
    }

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
    AppState& s = ctx_.state();
    ctx_.setBusy(true);
    ctx_.StatusText(QStringLiteral("Send the DownLoad BitImage data"));
    const QStringList columns(s.ColumnHex.begin(),
                              s.ColumnHex.begin() + std::clamp<int>(s.ImgWidth, 0, AppState::MaxColumns));
    // On a clock that counts the download's waits, which is how the time left is known.
    PacingClock pacing(link_.clock);
    PrinterLink link{s, link_.channel, pacing};
    SendMeter meter(PlanDownload(link, s.ImgWidth, s.ImgHeight, s.PrintSizeMode), pacing, link_.channel.bytesSent());
    BarProgress progress(ctx_, meter, link_.channel);
    RunDownload(link, columns, s.ImgWidth, s.ImgHeight, s.PrintSizeMode, progress);
    ctx_.ui().PrBar->hide();
    ctx_.ui().StatusSend->hide();
    ctx_.ui().StatusSend->clear();
}

void TransferCommands::nvPrint()
{
    AppState& s = ctx_.state();
    ctx_.StatusText(QStringLiteral("Print of NV BitImage"));
    // After a batch the print belongs to the batch's row of the history.
    const bool afterBatch = s.DialogResult.size() == 4;
    if (afterBatch) {
        s.DialogCancelled = false;
    } else {
        told_ = false;
        s.DialogCancelled = true;
        DlgNVOut dialog(s, ctx_.window());
        dialog.exec();
    }
    if (s.DialogCancelled)
        return;

    if (!lanPortUsable()) {
        ctx_.StatusText(FailedText);
        return;
    }
    ctx_.StatusText(QStringLiteral("NV BitImage is printing..."));
    const int first = s.DialogResult.left(2).toInt();
    const int last = s.DialogResult.right(2).toInt();
    s.DialogResult.clear();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const bool sent = RunNvPrint(link_, first, last, s.PrintSizeMode);
    tellFailure(QStringLiteral("Print of NV BitImage"));
    const bool graphics = s.AppSettings.PrinterCommands == PrinterCommandSet::Graphics;
    ctx_.StatusText(!sent      ? FailedText
                    : graphics ? QStringLiteral("NV graphics print was sent.")
                               : QStringLiteral("NV BitImage print was sent."));
    if (!afterBatch)
        record(QStringLiteral("nv-print"), {}, started, link_.channel.bytesSent(),
               sent ? QStringLiteral("NV print of images %1 to %2 sent").arg(first).arg(last) : FailedText, false);
}

void TransferCommands::nvClear()
{
    ctx_.StatusText(QStringLiteral("Clear of NV BitImage area"));
    // It wipes every logo in the printer and is the first item of its menu: easy to hit by mistake.
    if (!ctx_.services().messages.askYesNo(ctx_.window(), QStringLiteral("Clear all NV bit images in the printer?"),
                                           QStringLiteral("Clear of NV BitImage area"))) {
        ctx_.StatusText(QStringLiteral("NV BitImage clear was canceled."));
        return;
    }
    if (!lanPortUsable()) {
        ctx_.StatusText(QStringLiteral("It was failed to sent the data."));
        return;
    }
    const QDateTime started = QDateTime::currentDateTimeUtc();
    told_ = false;
    const bool sent = RunNvClear(link_, ctx_.state().AppSettings.NVClearKey);
    tellFailure(QStringLiteral("Clear of NV BitImage area"));
    ctx_.StatusText(sent ? QStringLiteral("Clear data for NV BitImage was sent.")
                         : QStringLiteral("It was failed to sent the data."));
    record(QStringLiteral("nv-clear"), {}, started, link_.channel.bytesSent(),
           sent ? QStringLiteral("NV bit image area clear sent") : FailedText, false);
}

void TransferCommands::printerStatus()
{
    ctx_.StatusText(QStringLiteral("Printer Status"));
    if (!lanPortUsable()) {
        ctx_.StatusText(QStringLiteral("It was failed to read the printer status."));
        return;
    }
    ctx_.setBusy(true);
    const PrinterStatusReport report = RunPrinterStatus(link_);
    ctx_.setBusy(false);
    QString text;
    if (!report.canAnswer) {
        text = QStringLiteral("The printer cannot answer over this interface (output file or parallel port).");
    } else if (!report.answered) {
        told_ = false;
        tellFailure(QStringLiteral("Printer Status"));
        if (!told_ && !link_.channel.failureTold())
            text = QStringLiteral("The printer did not answer: %1").arg(report.failure);
    } else {
        QStringList lines;
        for (const auto& [name, value] : report.lines)
            lines.append(name.left(1).toUpper() + name.mid(1) + QStringLiteral(": ") + value);
        text = lines.join(u'\n');
    }
    if (!text.isEmpty())
        ctx_.services().messages.tell(ctx_.window(), text, QStringLiteral("Printer Status"),
                                      report.answered ? QMessageBox::Information : QMessageBox::Warning);
    ctx_.StatusText(report.answered ? QStringLiteral("Printer Status was read.")
                                    : QStringLiteral("It was failed to read the printer status."));
}
