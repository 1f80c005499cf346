#pragma once

#include "printer/ops/Transfers.h"

#include <QObject>

class CommandContext;
class RegistrationCommands;
struct MainUi;

// File > Send Data in both send modes, and the NV print and NV clear of File > Assist.
class TransferCommands final : public QObject
{
    Q_OBJECT

public:
    TransferCommands(CommandContext& context, RegistrationCommands& registration, OutputChannel& channel);

    void connectTo(const MainUi& ui);

    void sendData();
    void nvPrint();
    void nvClear();
    // File > Assist > Printer Status: what the printer says of itself, in one box.
    void printerStatus();

private:
    // Asks before a send whose print size makes the image wider than the paper; false when the
    // operator keeps it back.
    bool widthFitsPaper(bool nv);
    // False, after saying so, when the LAN port set cannot be a network port.
    bool lanPortUsable();
    void sendNv();
    void sendDownload();

    CommandContext& ctx_;
    RegistrationCommands& registration_;
    PrinterLink link_;
};
