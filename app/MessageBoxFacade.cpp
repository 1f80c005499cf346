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
    return show(parent, {text, title, QMessageBox::Yes | QMessageBox::No, QMessageBox::Information, QMessageBox::No}) ==
           QMessageBox::Yes;
}

void MessageBoxFacade::tell(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon)
{
    show(parent, {text, title, QMessageBox::Ok, icon, QMessageBox::Ok});
}
