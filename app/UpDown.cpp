#include "app/UpDown.h"

#include <QToolButton>

UpDown::UpDown(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation), first_(new QToolButton(this)), second_(new QToolButton(this))
{
    const bool vertical = orientation == Qt::Vertical;
    first_->setArrowType(vertical ? Qt::UpArrow : Qt::LeftArrow);
    second_->setArrowType(vertical ? Qt::DownArrow : Qt::RightArrow);
    first_->setObjectName(vertical ? QStringLiteral("Up") : QStringLiteral("Left"));
    second_->setObjectName(vertical ? QStringLiteral("Down") : QStringLiteral("Right"));
    for (QToolButton* button : {first_, second_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(first_, &QToolButton::clicked, this, [this] { Q_EMIT valueChanged(swapped_ ? 1 : 0); });
    connect(second_, &QToolButton::clicked, this, [this] { Q_EMIT valueChanged(swapped_ ? 0 : 1); });
}

void UpDown::step(int value)
{
    ((value == 0) != swapped_ ? first_ : second_)->click();
}

void UpDown::resizeEvent(QResizeEvent*)
{
    if (orientation_ == Qt::Vertical) {
        const int half = height() / 2;
        first_->setGeometry(0, 0, width(), half);
        second_->setGeometry(0, half, width(), height() - half);
    } else {
        const int half = width() / 2;
        first_->setGeometry(0, 0, half, height());
        second_->setGeometry(half, 0, width() - half, height());
    }
}
