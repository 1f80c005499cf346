#include "printer/ops/DlgNVPrn.h"

#include "app/AppState.h"
#include "app/CommandContext.h"
#include "app/Forms.h"
#include "app/Keyboard.h"
#include "printer/link/OutputChannel.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using Forms::timesNewRoman;
using Forms::twips;

DlgNVPrn::DlgNVPrn(PrinterLink& link, const QStringList& names, CommandContext& context)
    : QDialog(context.window(), Qt::Dialog | Qt::FramelessWindowHint)
    , link_(link)
    , names_(names)
    , ctx_(context)
    , LblMessage(new QLabel(QStringLiteral("Now Printing..."), this))
    , LblPrnCount(new QLabel(this))
    , LblFileName(new QLabel(this))
    , CmdStop(new QPushButton(QStringLiteral("Stop"), this))
    , PrgSend(new QProgressBar(this))
    , LblSendBytes(new QLabel(this))
    , TmrPrnStart(new QTimer(this))
{
    setObjectName(QStringLiteral("DlgNVPrn"));
    setWindowTitle(QString());
    setModal(true);
    setFont(timesNewRoman(11.25));
    // Taller than the 1605 twips of its texts by the row of the bytes bar.
    setFixedSize(Forms::pixels(5385), Forms::pixels(2280));
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(0xff, 0xff, 0xc0));
    setPalette(back);

    auto colour = [](QLabel* label, const QColor& c) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    };
    LblMessage->setObjectName(QStringLiteral("LblMessage"));
    LblMessage->setGeometry(twips(120, 60, 5145, 615));
    LblMessage->setAlignment(Qt::AlignCenter);
    LblMessage->setFont(timesNewRoman(27.75, true, true));
    colour(LblMessage, Qt::red);

    LblPrnCount->setObjectName(QStringLiteral("LblPrnCount"));
    LblPrnCount->setGeometry(twips(120, 720, 2415, 450));
    LblPrnCount->setAlignment(Qt::AlignCenter);
    LblPrnCount->setFont(timesNewRoman(18, true, true));
    colour(LblPrnCount, Qt::blue);

    LblFileName->setObjectName(QStringLiteral("LblFileName"));
    LblFileName->setGeometry(twips(240, 1200, 3255, 315));
    LblFileName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    CmdStop->setObjectName(QStringLiteral("CmdStop"));
    CmdStop->setGeometry(twips(3720, 780, 1455, 615));
    QFont stopFont = timesNewRoman(15.75, true);
    CmdStop->setFont(stopFont);
    // Enter presses Stop as the default button; Escape as the cancel button (see reject()).
    CmdStop->setDefault(true);
    connect(CmdStop, &QPushButton::clicked, this, [this] { link_.state.StopRequest = true; });

    PrgSend->setObjectName(QStringLiteral("PrgSend"));
    PrgSend->setGeometry(twips(240, 1590, 4935, 240));
    PrgSend->setTextVisible(false);
    PrgSend->setRange(0, 1);
    PrgSend->setValue(0);
    LblSendBytes->setObjectName(QStringLiteral("LblSendBytes"));
    LblSendBytes->setGeometry(twips(240, 1860, 4935, 315));
    LblSendBytes->setAlignment(Qt::AlignCenter);
    LblSendBytes->setFont(timesNewRoman(9.75));
    PrgSend->setAccessibleName(QStringLiteral("Bytes sent"));

    TmrPrnStart->setObjectName(QStringLiteral("TmrPrnStart"));
    TmrPrnStart->setSingleShot(true);
    TmrPrnStart->setInterval(StartDelayMs);
    connect(TmrPrnStart, &QTimer::timeout, this, &DlgNVPrn::runBatch);

    LblPrnCount->setText(QStringLiteral("0 / %1").arg(names_.size()));
    link_.state.StopRequest = false;
    link_.state.DialogResult.clear();
    LblFileName->clear();
    TmrPrnStart->start();
    Keyboard::arrange(this);
}

void DlgNVPrn::runBatch()
{
    TmrPrnStart->stop();
    ctx_.ui().PrBar->setValue(0);
    ctx_.ui().PrBar->show();
    // The batch runs on a clock that counts its waits, which is how the bar knows the time left.
    PacingClock pacing(link_.clock);
    PrinterLink link{link_.state, link_.channel, pacing};
    meter_.emplace(PlanNvBatch(link, names_), pacing, link_.channel.bytesSent());
    showSent();
    result_ = RunNvBatch(link, names_, *this);
    if (!link_.state.SendError)
        meter_->finish();
    showSent();
    meter_.reset();
    ctx_.ui().PrBar->hide();
    finished_ = true;
    accept();
}

// Escape presses Stop; the operator cannot close the dialog while the batch runs.
void DlgNVPrn::reject()
{
    if (finished_) {
        QDialog::reject();
        return;
    }
    CmdStop->click();
}

void DlgNVPrn::closeEvent(QCloseEvent* event)
{
    if (!finished_)
        event->ignore();
}

void DlgNVPrn::showSent()
{
    if (!meter_)
        return;
    meter_->update(link_.channel.bytesSent());
    LblSendBytes->setText(meter_->text());
    // A bar counts in int: a batch is at most a few hundred kilobytes.
    PrgSend->setMaximum(int(std::max<qint64>(1, meter_->total())));
    PrgSend->setValue(int(meter_->done()));
}

void DlgNVPrn::yield()
{
    showSent();
    TransferProgress::yield();
}

void DlgNVPrn::statusText(const QString& text)
{
    showSent();
    ctx_.StatusText(text);
}

void DlgNVPrn::fileStarted(int index, int count, const QString& name)
{
    LblFileName->setText(name);
    LblPrnCount->setText(QStringLiteral(" %1 / %2").arg(index + 1).arg(count));
    if (meter_)
        meter_->fileStarted(index, link_.channel.bytesSent());
    yield();
}

void DlgNVPrn::setMaximum(int maximum)
{
    ctx_.ui().PrBar->setMaximum(maximum);
}

void DlgNVPrn::setValue(int value)
{
    ctx_.ui().PrBar->setValue(value);
    showSent();
}

void DlgNVPrn::waitingInit()
{
    LblMessage->setText(QStringLiteral("Waiting Init..."));
    showSent();
}
