#pragma once

#include "printer/ops/Transfers.h"

#include <QObject>

class Main;
class RegistrationCommands;
struct MainUi;

// File > Send Data in both send modes, and the NV print and NV clear of File > Assist.
class TransferCommands final : public QObject
{
    Q_OBJECT

public:
    TransferCommands(Main& main, RegistrationCommands& registration);

    void connectTo(const MainUi& ui);

    void sendData();
    void nvPrint();
    void nvClear();
    // File > Assist > Printer Status: what the printer says of itself, in one box.
    void printerStatus();

private:
    void sendNv();
    void sendDownload();

    Main& main_;
    RegistrationCommands& registration_;
    PrinterLink link_;
};
