#pragma once

#include "printer/ops/Transfers.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class CommandContext;
struct MainUi;

// The NV batch's progress: which file of how many is going out, with Stop. The batch itself runs
// from the dialog's start timer, so the dialog is up and serves Stop while it runs; it closes
// itself when the batch ends.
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

    void statusText(const QString& text) override;
    void fileStarted(int index, int count, const QString& name) override;
    void setMaximum(int maximum) override;
    void setValue(int value) override;
    void waitingInit() override;

    PrinterLink& link_;
    QStringList names_;
    CommandContext& ctx_;
    NvBatchResult result_;
    bool finished_ = false;

    QLabel* LblMessage;
    QLabel* LblPrnCount;
    QLabel* LblFileName;
    QPushButton* CmdStop;
    QTimer* TmrPrnStart;
};
