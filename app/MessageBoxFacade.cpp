#include "app/MessageBoxFacade.h"

QMessageBox::StandardButton MessageBoxFacade::show(QWidget* parent, const Question& question)
{
    asked_.append(question);
    if (!answers_.isEmpty())
        return answers_.dequeue();
    if (scripted_)
        return question.defaultButton != QMessageBox::NoButton ? question.defaultButton : QMessageBox::Ok;

    QMessageBox box(question.icon, question.title, question.text, question.buttons, parent);
    if (question.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(question.defaultButton);
    return QMessageBox::StandardButton(box.exec());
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
