#include "edit/DlgScrol.h"

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/Keyboard.h"
#include "app/ScreenFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int MaxStep = 32;
}

DlgScrol::DlgScrol(AppState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , state_(state)
    , values_(new QComboBox(this))
{
    setObjectName(QStringLiteral("DlgScrol"));
    setWindowTitle(QStringLiteral("Set of Scroll Value"));
    setModal(true);
    setFont(Forms::timesNewRoman(11.25));

    values_->setObjectName(QStringLiteral("CboScrValue"));
    for (int step = 1; step <= MaxStep; ++step)
        values_->addItem(entryText(step));
    QFont fixed = values_->font();
    fixed.setFamily(QStringLiteral("Liberation Mono"));
    values_->setFont(fixed);
    values_->setCurrentIndex(std::clamp(int(state_.ScrollValue), 1, MaxStep) - 1);

    auto* set = new QPushButton(QStringLiteral("Set"), this);
    set->setObjectName(QStringLiteral("CmdSet"));
    set->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(set, &QPushButton::clicked, this, &DlgScrol::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(values_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Fixed in size, yet wide enough for its title: a window manager cuts a longer one.
    layout->addStrut(ScreenFit::titleWidth(windowTitle()));
    values_->setFocus();
    Keyboard::arrange(this);
}

QString DlgScrol::entryText(int step)
{
    return QString::number(step).rightJustified(3, QLatin1Char(' '));
}

void DlgScrol::confirm()
{
    state_.ScrollValue = quint8(values_->currentIndex() + 1);
    state_.DialogCancelled = false;
    accept();
}
