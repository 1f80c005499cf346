#pragma once

#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QString>

// Every message box of the program goes through here. Tests queue the answers and read back
// what was asked; the program shows real boxes.
class MessageBoxFacade final
{
public:
    struct Question
    {
        QString text;
        QString title;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Shown under the text, in plain words, when not empty.
        QString informativeText;
        // A check box under the text when not empty, checked at first as `checked` says.
        QString checkBox;
        bool checked = false;
    };

    // checked (with a check box) gets its state when the box closes.
    QMessageBox::StandardButton show(QWidget* parent, const Question& question, bool* checked = nullptr);

    // Yes/No with the question icon and No as the default; true for Yes.
    bool askYesNo(QWidget* parent, const QString& text, const QString& title);
    // A notice with an OK button; informative, when given, under the text.
    void tell(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon,
              const QString& informative = {});

    // The icon a box is shown with: its meaning's. Yes/No boxes are questions, and a notice titled as
    // an error warns; any other keeps the icon it was given.
    static QMessageBox::Icon shownIcon(const Question& question);
    // Room beside a title for the window manager's buttons and borders.
    static constexpr int TitleBarAllowance = 140;

    // Scripted mode answers from the queue and never opens a window; an empty queue answers
    // with the default button.
    void setScripted(bool scripted) { scripted_ = scripted; }
    void setNextAnswer(QMessageBox::StandardButton answer) { answers_.enqueue(answer); }
    // The state the next question's check box is left in; as it was shown when none is queued.
    void setNextChecked(bool checked) { checks_.enqueue(checked); }
    const QList<Question>& asked() const { return asked_; }
    void clearAsked() { asked_.clear(); }

private:
    bool scripted_ = false;
    QQueue<QMessageBox::StandardButton> answers_;
    QQueue<bool> checks_;
    QList<Question> asked_;
};
