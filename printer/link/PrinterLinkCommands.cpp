#include "printer/link/PrinterLinkCommands.h"

#include "app/CommandContext.h"
#include "app/Interface.h"
#include "printer/link/Devices.h"
#include "printer/link/DlgIFSet.h"

#include <QAction>
#include <QLabel>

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
        DlgIFSet dialog(s, ctx_.services().messages, ctx_.window());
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
