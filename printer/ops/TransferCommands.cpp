#include "printer/ops/TransferCommands.h"

#include "app/Main.h"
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

    const auto answer = main_.services().messages.show(
        &main_, {QStringLiteral("Is Printer ready?"), QStringLiteral("Send the Bit Image data"),
                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information, QMessageBox::Ok});
    s.DialogResult.clear();
    if (answer != QMessageBox::Ok) {
        main_.StatusText(QStringLiteral("Print was canceled."));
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
    main_.setBusy(false);

    if (s.SendError)
        main_.StatusText(FailedText);
    else if (s.DialogResult.isEmpty())
        main_.StatusText(QStringLiteral("NV BitImage data was sent."));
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
    if (s.DialogResult.size() == 4) {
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
    const bool sent = RunNvPrint(link_, first, last, s.PrintSizeMode);
    main_.StatusText(sent ? QStringLiteral("NV BitImage print was sent.") : FailedText);
}

void TransferCommands::nvClear()
{
    main_.StatusText(QStringLiteral("Clear of NV BitImage area"));
    // It wipes every logo in the printer and is the first item of its menu: easy to hit by mistake.
    if (!main_.services().messages.askYesNo(&main_, QStringLiteral("Clear all NV bit images in the printer?"),
                                            QStringLiteral("Clear of NV BitImage area")))
        return;
    const bool sent = RunNvClear(link_, main_.state().AppSettings.NVClearKey);
    main_.StatusText(sent ? QStringLiteral("Clear data for NV BitImage was sent.")
                          : QStringLiteral("It was failed to sent the data."));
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
