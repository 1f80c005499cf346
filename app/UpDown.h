#pragma once

#include <QWidget>

class QToolButton;

// Two arrow buttons side by side or one above the other. A click reports 0 for the up or left
// arrow and 1 for the down or right arrow, or the other way round once swapped.
class UpDown final : public QWidget
{
    Q_OBJECT

public:
    explicit UpDown(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    void setSwapped(bool swapped) { swapped_ = swapped; }
    // Clicks the arrow that reports value, as the mouse would.
    void step(int value);

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Qt::Orientation orientation_;
    bool swapped_ = false;
    QToolButton* first_;
    QToolButton* second_;
};
