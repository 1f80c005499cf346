#pragma once

#include <QDialog>

struct AppState;
class QComboBox;

// Chooses the bit image size from the sizes a bit image may have.
class DlgBISiz final : public QDialog
{
    Q_OBJECT

public:
    DlgBISiz(AppState& state, QWidget* parent = nullptr);

    // "  24" ... " 832": the size right-aligned in four characters.
    static QString entryText(int size);

private:
    void confirm();

    AppState& state_;
    QComboBox* width_;
    QComboBox* height_;
};
