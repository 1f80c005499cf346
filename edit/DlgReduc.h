#pragma once

#include <QDialog>

#include <functional>

struct AppState;
class QCheckBox;
class QComboBox;

// Asks for the horizontal and vertical percentage of a reduction, or of an expansion when
// DialogResult is "E" as it opens. Set leaves the two list indices as hexadecimal digits and the
// check box as "1" or "0" in DialogResult; both lists at 100.0 % close it as cancelled.
class DlgReduc final : public QDialog
{
    Q_OBJECT

public:
    DlgReduc(AppState& state, std::function<void(const QString&)> statusText, QWidget* parent = nullptr);

private:
    void confirm();

    AppState& state_;
    std::function<void(const QString&)> statusText_;
    QComboBox* horizontal_;
    QComboBox* vertical_;
    QCheckBox* changeSize_;
};
