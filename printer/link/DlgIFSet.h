#pragma once

#include "app/Settings.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

struct AppState;
class MessageBoxFacade;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Chooses how the printer is reached: serial, parallel or LAN, the port parameters, the
// communication error timing and Output to File. Set stores them all at once, or nothing.
// Test asks the printer over the interface as the dialog stands, before anything is stored, and
// shows its answer in plain words.
class DlgIFSet final : public QDialog
{
    Q_OBJECT

public:
    // Asks the printer that the settings reach for its state; the answer in plain words.
    using InterfaceTest = std::function<QString(const SettingsRecord&)>;

    // Without a test, the Test button is disabled.
    DlgIFSet(AppState& state, MessageBoxFacade& messages, QWidget* parent = nullptr, InterfaceTest test = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void confirm();
    void test();
    // The settings as the dialog stands, checked as Set checks them (saying what is wrong); nothing
    // when a box does not hold a valid entry.
    std::optional<SettingsRecord> entered();
    // Marks address parts outside 0 to 255 as they are typed.
    void checkAddress();

    AppState& state_;
    MessageBoxFacade& messages_;
    InterfaceTest test_;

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
    QPushButton* CmdTest;
    QLabel* LblTestAnswer;
};
