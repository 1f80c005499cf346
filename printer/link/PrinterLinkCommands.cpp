#include "printer/link/PrinterLinkCommands.h"

#include "app/CommandContext.h"
#include "app/Interface.h"
#include "printer/link/Devices.h"
#include "printer/link/DlgIFSet.h"
#include "printer/ops/Transfers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace {

// The test's own channel says nothing to the window: what went wrong comes back in its answer.
class QuietObserver final : public ChannelObserver
{
public:
    void statusText(const QString&) override {}
    void lanError(const QString&, const QString&) override {}
    void setupProblem(const QString& text) override { problem = text; }
    QString problem;
};

} // namespace

PrinterLinkCommands::PrinterLinkCommands(CommandContext& context)
    : QObject(context.window()), ctx_(context), channel_(context.state(), context.services().clock, *this, this)
{}

void PrinterLinkCommands::connectTo(const MainUi& ui)
{
    connect(ui.SetInterface, &QAction::triggered, this, &PrinterLinkCommands::setInterface);
    connect(ui.SetBitImageCommands, &QAction::triggered, this, [this] { setCommandSet(PrinterCommandSet::BitImage); });
    connect(ui.SetGraphicsCommands, &QAction::triggered, this, [this] { setCommandSet(PrinterCommandSet::Graphics); });
}

void PrinterLinkCommands::setCommandSet(PrinterCommandSet set)
{
    ctx_.state().AppSettings.PrinterCommands = set;
    showInterface();
    ctx_.StatusText(QStringLiteral("Set to ") + CommandSetName(set));
}

void PrinterLinkCommands::setInterface()
{
    AppState& s = ctx_.state();
    ctx_.StatusText(QStringLiteral("Interface Set"));
    s.DialogCancelled = true;
    {
        DlgIFSet dialog(s, ctx_.services().messages, ctx_.window(),
                        [this](const SettingsRecord& settings) { return testInterface(settings); });
        dialog.exec();
    }
    if (s.DialogCancelled)
        ctx_.StatusText(QStringLiteral("Interface set was canceled."));
    else
        showInterface();
}

void PrinterLinkCommands::showInterface()
{
    QLabel* line = ctx_.ui().LblInterface;
    line->setText(ShowInterface(ctx_.state()));
    const SettingsRecord& settings = ctx_.state().AppSettings;
    line->setToolTip(PortDevices::describeTarget(settings, channel_.outputFilePath()) +
                     QStringLiteral("\nPrinter commands: ") + CommandSetName(settings.PrinterCommands));
    const bool graphics = settings.PrinterCommands == PrinterCommandSet::Graphics;
    ctx_.ui().SetGraphicsCommands->setChecked(graphics);
    ctx_.ui().SetBitImageCommands->setChecked(!graphics);
}

void PrinterLinkCommands::statusText(const QString& text)
{
    ctx_.StatusText(text);
}

void PrinterLinkCommands::lanError(const QString& text, const QString& explanation)
{
    ctx_.services().messages.tell(ctx_.window(), text, QStringLiteral("LAN ERROR!"), QMessageBox::Information,
                                  explanation);
}

void PrinterLinkCommands::setupProblem(const QString& text)
{
    ctx_.services().messages.tell(ctx_.window(), text, QStringLiteral("Printer Port"), QMessageBox::Warning);
}

QString PrinterLinkCommands::testInterface(const SettingsRecord& settings)
{
    // Opening the output file would empty it: what it is, is said instead.
    if (settings.OutputToFile) {
        return QStringLiteral("Output to File is on: the bytes go into %1, which gives no answers.")
            .arg(QDir::toNativeSeparators(channel_.outputFilePath()));
    }
    // A printer device takes bytes and gives none back; whether it can be written is what there is
    // to know, and opening it is not needed for that.
    if (settings.IfType == 2) {
        const QString device = PortDevices::parallel(settings, settings.LptPort);
        const QFileInfo file(device);
        const QString port = QStringLiteral("LPT%1: is %2").arg(settings.LptPort).arg(device);
        if (!file.exists())
            return QStringLiteral("%1, which is not on this computer: is the printer connected and on?").arg(port);
        if (!file.isWritable())
            return QStringLiteral("%1, which this user may not write to (group lp).").arg(port);
        return QStringLiteral("%1 and can be written to. A printer device gives no answers: the printer's state "
                              "cannot be asked over it.")
            .arg(port);
    }

    AppState trial;
    trial.WorkFolder = ctx_.state().WorkFolder;
    trial.AppSettings = settings;
    // Only the three real-time questions: any printer answers them, whichever command set it speaks.
    trial.AppSettings.PrinterCommands = PrinterCommandSet::BitImage;
    ShowInterface(trial);
    QuietObserver observer;
    OutputChannel channel(trial, ctx_.services().clock, observer);
    channel.setOutputFilePath(channel_.outputFilePath());
    PrinterLink link{trial, channel, ctx_.services().clock};
    const PrinterStatusReport report = RunPrinterStatus(link);

    const QString printer = settings.IfType == 1 ? QStringLiteral("The printer on COM%1: (%2)")
                                                       .arg(settings.ComPort)
                                                       .arg(PortDevices::serial(settings, settings.ComPort))
                                                 : QStringLiteral("The printer at %1.%2.%3.%4 port %5")
                                                       .arg(settings.LanIp[0])
                                                       .arg(settings.LanIp[1])
                                                       .arg(settings.LanIp[2])
                                                       .arg(settings.LanIp[3])
                                                       .arg(settings.LanSendPort);
    if (!report.answered) {
        QString why = channel.plainFailure();
        if (why.isEmpty())
            why = observer.problem;
        if (why.isEmpty())
            why = QStringLiteral("%1 did not answer: %2.").arg(printer, report.failure);
        return why;
    }
    auto said = [&report](const QString& name) {
        for (const auto& [line, value] : report.lines) {
            if (line == name)
                return value;
        }
        return QString();
    };
    QString text = QStringLiteral("%1 answered: %2, paper %3, cover %4.")
                       .arg(printer, said(QStringLiteral("printer")), said(QStringLiteral("paper")),
                            said(QStringLiteral("cover")));
    if (said(QStringLiteral("error")) != u"none")
        text += QStringLiteral(" It reports an error.");
    return text;
}
