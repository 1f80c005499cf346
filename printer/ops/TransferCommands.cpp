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
#include <QProgressBar>

namespace {

const QString FailedText = QStringLiteral("It was failed to send the data.");

// Dots across as printed: double width and quadruple print every dot twice across.
int PrintedWidth(int width, int printSizeMode)
{
    return printSizeMode == 1 || printSizeMode == 3 ? 2 * width : width;
}

// The download transfer's progress on the main window's bar.
class BarProgress final : public TransferProgress
{
public:
    explicit BarProgress(CommandContext& context) : ctx_(context) {}
    void statusText(const QString& text) override { ctx_.StatusText(text); }
    // The bar shows once the transfer gives it its range, which it does only after the header
    // went out: a header that failed leaves no bar with stale values during the wait.
    void setMaximum(int maximum) override
    {
        ctx_.ui().PrBar->setMaximum(maximum);
        ctx_.ui().PrBar->show();
    }
    void setValue(int value) override { ctx_.ui().PrBar->setValue(value); }

private:
    CommandContext& ctx_;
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
    }

    if (!widthFitsPaper(nv)) {
        ctx_.StatusText(QStringLiteral("Print was canceled."));
        return;
    }

    const auto answer = ctx_.services().messages.show(
        ctx_.window(), {QStringLiteral("Is Printer ready?"), QStringLiteral("Send the Bit Image data"),
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information, QMessageBox::Ok});
    s.DialogResult.clear();
    if (answer != QMessageBox::Ok) {
        ctx_.StatusText(QStringLiteral("Print was canceled."));
        return;
    }
    if (s.AppSettings.OutputToFile)
        PrepareOutputFile(link_);

    link_.channel.OpenChannel();
    if (!s.SendError) {
        if (nv)
            sendNv();
        else
            sendDownload();
    }
    link_.channel.CloseChannel();
    ctx_.setBusy(false);

    if (s.SendError)
        ctx_.StatusText(FailedText);
    else if (s.DialogResult.isEmpty())
        ctx_.StatusText(QStringLiteral("NV BitImage data was sent."));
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
    link_.channel.CloseChannel();
    ctx_.WaitMs(200);
    // The printer's answers said the images did not all arrive: the operator learns which and why.
    if (!failure.isEmpty())
        ctx_.services().messages.tell(ctx_.window(), failure.left(1).toUpper() + failure.mid(1),
                                      QStringLiteral("Printer Answer"), QMessageBox::Warning);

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
    BarProgress progress(ctx_);
    RunDownload(link_, columns, s.ImgWidth, s.ImgHeight, s.PrintSizeMode, progress);
    ctx_.ui().PrBar->hide();
}

void TransferCommands::nvPrint()
{
    AppState& s = ctx_.state();
    ctx_.StatusText(QStringLiteral("Print of NV BitImage"));
    if (s.DialogResult.size() == 4) {
        s.DialogCancelled = false;
    } else {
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
    const bool sent = RunNvPrint(link_, first, last, s.PrintSizeMode);
    const bool graphics = s.AppSettings.PrinterCommands == PrinterCommandSet::Graphics;
    ctx_.StatusText(!sent      ? FailedText
                    : graphics ? QStringLiteral("NV graphics print was sent.")
                               : QStringLiteral("NV BitImage print was sent."));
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
    const bool sent = RunNvClear(link_, ctx_.state().AppSettings.NVClearKey);
    ctx_.StatusText(sent ? QStringLiteral("Clear data for NV BitImage was sent.")
                         : QStringLiteral("It was failed to sent the data."));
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
        text = QStringLiteral("The printer did not answer: %1").arg(report.failure);
    } else {
        QStringList lines;
        for (const auto& [name, value] : report.lines)
            lines.append(name.left(1).toUpper() + name.mid(1) + QStringLiteral(": ") + value);
        text = lines.join(u'\n');
    }
    ctx_.services().messages.tell(ctx_.window(), text, QStringLiteral("Printer Status"),
                                  report.answered ? QMessageBox::Information : QMessageBox::Warning);
    ctx_.StatusText(report.answered ? QStringLiteral("Printer Status was read.")
                                    : QStringLiteral("It was failed to read the printer status."));
}
