#pragma once

#include <QDialog>

struct AppState;
class QComboBox;

// Chooses ScrollValue, the step of the up-down controls, from 1 to 32 dots.
class DlgScrol final : public QDialog
{
    Q_OBJECT

public:
    DlgScrol(AppState& state, QWidget* parent = nullptr);

    // "  1" ... " 32": the step right-aligned in three characters.
    static QString entryText(int step);

private:
    void confirm();

    AppState& state_;
    QComboBox* values_;
};
