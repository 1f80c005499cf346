#include "app/MessageBoxFacade.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>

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

    QMessageBox box(shownIcon(question), question.title, question.text, question.buttons, parent);
    if (question.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(question.defaultButton);
    box.setInformativeText(question.informativeText);
    QCheckBox* check = nullptr;
    if (hasCheck) {
        check = new QCheckBox(question.checkBox, &box);
        check->setChecked(question.checked);
        box.setCheckBox(check);
    }
    // Wide enough for its title: a window manager cuts a title longer than the box. Added last:
    // the informative text and the check box lay the box out anew.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
        const int titleWidth = metrics.horizontalAdvance(question.title) + TitleBarAllowance;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    const auto answer = QMessageBox::StandardButton(box.exec());
    if (checked && check)
        *checked = check->isChecked();
    return answer;
}

QMessageBox::Icon MessageBoxFacade::shownIcon(const Question& question)
{
    // A box that asks Yes or No is a question, whatever icon it was given; an error is no news.
    if ((question.buttons & QMessageBox::Yes) && (question.buttons & QMessageBox::No))
        return QMessageBox::Question;
    if (question.icon == QMessageBox::Information &&
        question.title.contains(QLatin1String("error"), Qt::CaseInsensitive))
        return QMessageBox::Warning;
    return question.icon;
}

bool MessageBoxFacade::askYesNo(QWidget* parent, const QString& text, const QString& title)
{
    Question question;
    question.text = text;
    question.title = title;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.icon = QMessageBox::Question;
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
