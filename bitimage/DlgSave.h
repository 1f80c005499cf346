#pragma once

#include <QDialog>

struct AppState;
class MessageBoxFacade;
class QCheckBox;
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

private:
    class TypingLimit;

    void showFiles();
    void setName(const QString& text);
    QString pickedEntry() const;
    void confirm();

    AppState& state_;
    MessageBoxFacade& messages_;
    QLineEdit* name_;
    QListWidget* files_;
    QCheckBox* bmp_;
    QPushButton* save_;
    TypingLimit* limit_;
    QString chosenEntry_;
};
