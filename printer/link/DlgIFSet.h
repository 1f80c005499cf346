#pragma once

#include <QDialog>

#include <array>

struct AppState;
class MessageBoxFacade;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// Chooses how the printer is reached: serial, parallel or LAN, the port parameters, the
// communication error timing and Output to File. Set stores them all at once, or nothing.
class DlgIFSet final : public QDialog
{
    Q_OBJECT

public:
    DlgIFSet(AppState& state, MessageBoxFacade& messages, QWidget* parent = nullptr);

private:
    void fill();
    void confirm();

    AppState& state_;
    MessageBoxFacade& messages_;

    QRadioButton* OptSerialIF;
    QRadioButton* OptParallelIF;
    QRadioButton* OptLANIF;
    QComboBox* CboRPort;
    QComboBox* CboRBaud;
    QComboBox* CboRParity;
    QComboBox* CboRBitLength;
    QComboBox* CboRStopBit;
    QComboBox* CboRCont;
    QComboBox* CboCommTime;
    QComboBox* CboPPort;
    QCheckBox* ChkOutFile;
    std::array<QLineEdit*, 4> TxtIPAddr{};
    QLineEdit* TxtSendPort;
};
