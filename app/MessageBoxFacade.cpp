#include "app/MessageBoxFacade.h"

#include <QCheckBox>

QMessageBox::StandardButton MessageBoxFacade::show(QWidget* parent, const Question& question, bool* checked)
{
    asked_.append(question);
    const bool hasCheck = !question.checkBox.isEmpty();
    if (!answers_.isEmpty() || scripted_) {
        if (checked && hasCheck)
            *checked = checks_.isEmpty() ? question.checked : checks_.dequeue();
        if (!answers_.isEmpty())
            return answers_.dequeue();
        return question.defaultButton != QMessageBox::NoButton ? question.defaultButton : QMessageBox::Ok;
    }

    QMessageBox box(question.icon, question.title, question.text, question.buttons, parent);
    if (question.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(question.defaultButton);
    box.setInformativeText(question.informativeText);
    QCheckBox* check = nullptr;
    if (hasCheck) {
        check = new QCheckBox(question.checkBox, &box);
        check->setChecked(question.checked);
        box.setCheckBox(check);
    }
    const auto answer = QMessageBox::StandardButton(box.exec());
    if (checked && check)
        *checked = check->isChecked();
    return answer;
}

bool MessageBoxFacade::askYesNo(QWidget* parent, const QString& text, const QString& title)
{
    Question question;
    question.text = text;
    question.title = title;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.icon = QMessageBox::Information;
    question.defaultButton = QMessageBox::No;
    return show(parent, question) == QMessageBox::Yes;
}

void MessageBoxFacade::tell(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon,
                            const QString& informative)
{
    Question notice;
    notice.text = text;
    notice.title = title;
    notice.buttons = QMessageBox::Ok;
    notice.icon = icon;
    notice.defaultButton = QMessageBox::Ok;
    notice.informativeText = informative;
    show(parent, notice);
}
