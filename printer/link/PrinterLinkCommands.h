#pragma once

#include "app/Settings.h"
#include "printer/link/OutputChannel.h"

#include <QObject>

class CommandContext;
struct MainUi;

// Set > Interface, the interface line, and the output channel that the printer commands share.
class PrinterLinkCommands final : public QObject, private ChannelObserver
{
    Q_OBJECT

public:
    explicit PrinterLinkCommands(CommandContext& context);

    void connectTo(const MainUi& ui);

    void setInterface();
    // Set > Printer Commands: the command set the printer operations speak from now on.
    void setCommandSet(PrinterCommandSet set);
    // Applies the interface settings to the serial port and shows them in the interface line, whose
    // tool tip names the device and the command set; checks the command set's menu item.
    void showInterface();

    OutputChannel& channel() { return channel_; }

    // The Interface dialog's Test: asks the printer these settings reach for its state, on a channel
    // of its own, and says in plain words what it answered or why it could not be asked. Nothing of
    // the program's settings changes, and the output file is not touched.
    QString testInterface(const SettingsRecord& settings);

private:
    void statusText(const QString& text) override;
    void lanError(const QString& text, const QString& explanation) override;
    void setupProblem(const QString& text) override;

    CommandContext& ctx_;
    OutputChannel channel_;
};
