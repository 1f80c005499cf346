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

private:
    void showFiles();
    void confirm();

    AppState& state_;
    MessageBoxFacade& messages_;
    QLineEdit* name_;
    QListWidget* files_;
    QCheckBox* bmp_;
    QPushButton* save_;
};
