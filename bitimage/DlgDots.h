#pragma once

#include "bitimage/PictureDots.h"

#include <QDialog>

struct AppState;
class MessageBoxFacade;
class QComboBox;
class QLineEdit;

// Chooses how an opened picture becomes dots (the colour rule, a threshold or a dither) and its
// fit to the paper. Set puts both into the settings record and clears DialogCancelled; the
// caller applies them.
class DlgDots final : public QDialog
{
    Q_OBJECT

public:
    DlgDots(AppState& state, MessageBoxFacade& messages, QWidget* parent = nullptr);

private:
    void enableEntries();
    void confirm();

    AppState& state_;
    MessageBoxFacade& messages_;
    QComboBox* dots_;
    QLineEdit* level_;
    QComboBox* fit_;
    QLineEdit* width_;
};
