#pragma once

#include "printer/ops/Transfers.h"

#include <QDialog>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class CommandContext;
struct MainUi;

// The NV batch's progress: which file of how many is going out, with Stop, and a bar of the bytes
// of the whole batch with the time left, which the batch's pacing makes known beforehand. The batch
// itself runs from the dialog's start timer, so the dialog is up and serves Stop while it runs; it
// closes itself when the batch ends.
class DlgNVPrn final : public QDialog, private TransferProgress
{
    Q_OBJECT

public:
    static constexpr int StartDelayMs = 500;

    DlgNVPrn(PrinterLink& link, const QStringList& names, CommandContext& context);

    const NvBatchResult& result() const { return result_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void runBatch();
    void showSent();

    void statusText(const QString& text) override;
    void fileStarted(int index, int count, const QString& name) override;
    void setMaximum(int maximum) override;
    void setValue(int value) override;
    void waitingInit() override;
    void yield() override;

    PrinterLink& link_;
    QStringList names_;
    CommandContext& ctx_;
    NvBatchResult result_;
    bool finished_ = false;
    std::optional<SendMeter> meter_;

    QLabel* LblMessage;
    QLabel* LblPrnCount;
    QLabel* LblFileName;
    QPushButton* CmdStop;
    QProgressBar* PrgSend;
    QLabel* LblSendBytes;
    QTimer* TmrPrnStart;
};
