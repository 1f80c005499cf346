#include "printer/ops/DlgNVPrn.h"

#include "app/AppState.h"
#include "app/CommandContext.h"
#include "app/Forms.h"
#include "app/Keyboard.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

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
    , TmrPrnStart(new QTimer(this))
{
    setObjectName(QStringLiteral("DlgNVPrn"));
    setWindowTitle(QString());
    setModal(true);
    setFont(timesNewRoman(11.25));
    setFixedSize(Forms::pixels(5385), Forms::pixels(1605));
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
    result_ = RunNvBatch(link_, names_, *this);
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

void DlgNVPrn::statusText(const QString& text)
{
    ctx_.StatusText(text);
}

void DlgNVPrn::fileStarted(int index, int count, const QString& name)
{
    LblFileName->setText(name);
    LblPrnCount->setText(QStringLiteral(" %1 / %2").arg(index + 1).arg(count));
    yield();
}

void DlgNVPrn::setMaximum(int maximum)
{
    ctx_.ui().PrBar->setMaximum(maximum);
}

void DlgNVPrn::setValue(int value)
{
    ctx_.ui().PrBar->setValue(value);
}

void DlgNVPrn::waitingInit()
{
    LblMessage->setText(QStringLiteral("Waiting Init..."));
}
