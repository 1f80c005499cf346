#pragma once

#include "printer/ops/SendHistory.h"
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
    // False, after saying so, when the download image is larger than GS * defines.
    bool downloadTaken();
    // False, after saying so, when the LAN port set cannot be a network port.
    bool lanPortUsable();
    // A failed operation is told once, in plain words, unless a "LAN ERROR!" report or the
    // printer's answer told it already, or the operator stopped it.
    void tellFailure(const QString& title);
    void sendNv();
    void sendDownload();

    // The send history: where the program keeps it, the images of the registration list, and one
    // row per send; a history that cannot be written is said in a box, the send stands.
    QString destination() const;
    QList<SendHistory::Image> nvImages() const;
    void record(const QString& operation, const QList<SendHistory::Image>& images, const QDateTime& started,
                qint64 bytes, const QString& reason, bool nvWrite);
    // Before an NV write: true to go on. With skip checked, a printer whose last NV write holds
    // these images is left as it is (recorded "unchanged"); the NV guard asks, No by default.
    bool nvWriteMayGo(const QList<SendHistory::Image>& images, bool skipUnchanged);
    qint64 sentBytes_ = 0;
    bool told_ = false; // the failure of the operation under way was told

    CommandContext& ctx_;
    RegistrationCommands& registration_;
    PrinterLink link_;
};
