#pragma once

#include <QDialog>

struct AppState;
class MessageBoxFacade;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Asks for the name to save under, and whether to save a bit image file or a BMP picture.
class DlgSave final : public QDialog
{
    Q_OBJECT

public:
    DlgSave(AppState& state, MessageBoxFacade& messages, QWidget* parent = nullptr);

    // Letters A to Z in either case, digits, "_" and "-", once blanks at both ends are removed.
    static bool isValidName(const QString& text);
    static QString trimBlanks(const QString& text);

    // After Save: the entry of the list that the name was taken from, when the operator picked one and kept
    // its name; empty otherwise. The file to write is that very entry, whatever its letters.
    QString chosenEntry() const { return chosenEntry_; }
    // Why Save cannot be pressed, or that a name was cut to 16 characters; empty otherwise.
    QString reason() const;

private:
    class TypingLimit;

    void showFiles();
    void setName(const QString& text);
    QString pickedEntry() const;
    void confirm();
    void showReason();

    AppState& state_;
    MessageBoxFacade& messages_;
    QLineEdit* name_;
    QListWidget* files_;
    QCheckBox* bmp_;
    QPushButton* save_;
    TypingLimit* limit_;
    QLabel* rules_;
    QLabel* reason_;
    bool cut_ = false;
    QString before_; // the name before the operator's last edit
    QString chosenEntry_;
};
