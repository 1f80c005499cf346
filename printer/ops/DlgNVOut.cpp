#include "printer/ops/DlgNVOut.h"

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/Keyboard.h"
#include "printer/ops/PrinterCommands.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using Forms::timesNewRoman;
using Forms::twips;

DlgNVOut::DlgNVOut(AppState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , state_(state)
    , CboNVOutS(new QComboBox(this))
    , CboNVOutE(new QComboBox(this))
{
    setObjectName(QStringLiteral("DlgNVOut"));
    setWindowTitle(QStringLiteral("Print of NV BitImage"));
    setModal(true);
    setFont(timesNewRoman(11.25));
    setFixedSize(Forms::pixels(5280), Forms::pixels(825));

    auto* from = new QLabel(QStringLiteral("From"), this);
    from->setObjectName(QStringLiteral("LblNVS"));
    from->setGeometry(twips(120, 180, 615, 375));
    from->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CboNVOutS->setObjectName(QStringLiteral("CboNVOutS"));
    CboNVOutS->setGeometry(twips(840, 120, 975, 375));
    auto* to = new QLabel(QStringLiteral("to"), this);
    to->setObjectName(QStringLiteral("LblNVE"));
    to->setGeometry(twips(1860, 180, 375, 375));
    to->setAlignment(Qt::AlignCenter);
    CboNVOutE->setObjectName(QStringLiteral("CboNVOutE"));
    CboNVOutE->setGeometry(twips(2280, 120, 975, 375));
    for (QComboBox* list : {CboNVOutS, CboNVOutE}) {
        list->setEditable(false);
        for (int i = 1; i <= PrinterCommands::MaxNvImages; ++i)
            list->addItem(QString::number(i).rightJustified(3, QLatin1Char(' ')));
        list->setCurrentIndex(0);
    }

    auto* print = new QPushButton(QStringLiteral("Print"), this);
    print->setObjectName(QStringLiteral("CmdSet"));
    print->setGeometry(twips(3360, 120, 855, 375));
    print->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    cancel->setGeometry(twips(4320, 120, 855, 375));
    cancel->setAutoDefault(false);
    connect(print, &QPushButton::clicked, this, &DlgNVOut::print);
    connect(cancel, &QPushButton::clicked, this, &DlgNVOut::reject);

    CboNVOutS->setFocus(Qt::OtherFocusReason);
    Keyboard::arrange(this);
}

void DlgNVOut::print()
{
    state_.DialogCancelled = false;
    state_.DialogResult = QStringLiteral("%1%2")
                              .arg(CboNVOutS->currentIndex() + 1, 2, 10, QLatin1Char('0'))
                              .arg(CboNVOutE->currentIndex() + 1, 2, 10, QLatin1Char('0'));
    accept();
}

void DlgNVOut::reject()
{
    state_.DialogResult.clear();
    QDialog::reject();
}
