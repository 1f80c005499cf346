#include "printer/link/PrinterLinkCommands.h"

#include "app/Interface.h"
#include "app/Main.h"
#include "printer/link/Devices.h"
#include "printer/link/DlgIFSet.h"

#include <QAction>
#include <QLabel>

PrinterLinkCommands::PrinterLinkCommands(Main& main)
    : QObject(&main), main_(main), channel_(main.state(), main.services().clock, *this, this)
{}

void PrinterLinkCommands::connectTo(const MainUi& ui)
{
    connect(ui.SetInterface, &QAction::triggered, this, &PrinterLinkCommands::setInterface);
    connect(ui.SetBitImageCommands, &QAction::triggered, this, [this] { setCommandSet(PrinterCommandSet::BitImage); });
    connect(ui.SetGraphicsCommands, &QAction::triggered, this, [this] { setCommandSet(PrinterCommandSet::Graphics); });
}

void PrinterLinkCommands::setCommandSet(PrinterCommandSet set)
{
    main_.state().AppSettings.PrinterCommands = set;
    showInterface();
    main_.StatusText(QStringLiteral("Set to ") + CommandSetName(set));
}

void PrinterLinkCommands::setInterface()
{
    AppState& s = main_.state();
    main_.StatusText(QStringLiteral("Interface Set"));
    s.DialogCancelled = true;
    {
        DlgIFSet dialog(s, main_.services().messages, &main_);
        dialog.exec();
    }
    if (s.DialogCancelled)
        main_.StatusText(QStringLiteral("Interface set was canceled."));
    else
        showInterface();
}

void PrinterLinkCommands::showInterface()
{
    QLabel* line = main_.ui().LblInterface;
    line->setText(ShowInterface(main_.state()));
    const SettingsRecord& settings = main_.state().AppSettings;
    line->setToolTip(PortDevices::describeTarget(settings, channel_.outputFilePath()) +
                     QStringLiteral("\nPrinter commands: ") + CommandSetName(settings.PrinterCommands));
    const bool graphics = settings.PrinterCommands == PrinterCommandSet::Graphics;
    main_.ui().SetGraphicsCommands->setChecked(graphics);
    main_.ui().SetBitImageCommands->setChecked(!graphics);
}

void PrinterLinkCommands::statusText(const QString& text)
{
    main_.StatusText(text);
}

void PrinterLinkCommands::lanError(const QString& text)
{
    main_.services().messages.tell(&main_, text, QStringLiteral("LAN ERROR!"), QMessageBox::Information);
}

void PrinterLinkCommands::setupProblem(const QString& text)
{
    main_.services().messages.tell(&main_, text, QStringLiteral("Printer Port"), QMessageBox::Warning);
}
