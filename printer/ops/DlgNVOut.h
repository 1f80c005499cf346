#pragma once

#include <QDialog>

struct AppState;
class QComboBox;

// Chooses the range of NV images to print: From and To, 1 to 20.
class DlgNVOut final : public QDialog
{
    Q_OBJECT

public:
    explicit DlgNVOut(AppState& state, QWidget* parent = nullptr);

private:
    void print();
    void reject() override;

    AppState& state_;
    QComboBox* CboNVOutS;
    QComboBox* CboNVOutE;
};
