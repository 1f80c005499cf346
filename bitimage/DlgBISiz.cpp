#include "bitimage/DlgBISiz.h"

#include "app/AppState.h"
#include "app/Keyboard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

DlgBISiz::DlgBISiz(AppState& state, QWidget* parent)
    : QDialog(parent), state_(state), width_(new QComboBox(this)), height_(new QComboBox(this))
{
    setObjectName(QStringLiteral("DlgBISiz"));
    setWindowTitle(QStringLiteral("Set of Bit Image size"));
    setModal(true);

    width_->setObjectName(QStringLiteral("CboBIWidth"));
    height_->setObjectName(QStringLiteral("CboBIHeight"));
    for (int size = BitImageLimits::MinSize; size <= BitImageLimits::MaxWidth; size += 8)
        width_->addItem(entryText(size));
    for (int size = BitImageLimits::MinSize; size <= BitImageLimits::MaxHeight; size += 8)
        height_->addItem(entryText(size));
    QFont fixed = width_->font();
    fixed.setFamily(QStringLiteral("Liberation Mono"));
    width_->setFont(fixed);
    height_->setFont(fixed);
    width_->setCurrentIndex(state.ImgWidth / 8 - 3);
    height_->setCurrentIndex(state.ImgHeight / 8 - 3);

    auto* set = new QPushButton(QStringLiteral("Set"), this);
    set->setObjectName(QStringLiteral("CmdSet"));
    set->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(set, &QPushButton::clicked, this, &DlgBISiz::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    auto* widthLabel = new QLabel(QStringLiteral("Width"), this);
    widthLabel->setBuddy(width_);
    auto* heightLabel = new QLabel(QStringLiteral("Height"), this);
    heightLabel->setBuddy(height_);
    grid->addWidget(widthLabel, 0, 0);
    grid->addWidget(width_, 0, 1);
    grid->addWidget(heightLabel, 1, 0);
    grid->addWidget(height_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(set);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    Keyboard::arrange(this);
}

QString DlgBISiz::entryText(int size)
{
    return QString::number(size).rightJustified(4, QLatin1Char(' '));
}

void DlgBISiz::confirm()
{
    state_.ImgWidth = qint16(BitImageLimits::MinSize + 8 * width_->currentIndex());
    state_.ImgHeight = qint16(BitImageLimits::MinSize + 8 * height_->currentIndex());
    state_.DialogCancelled = false;
    accept();
}
