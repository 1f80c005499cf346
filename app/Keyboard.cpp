#include "app/Keyboard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>

#include <algorithm>

namespace Keyboard {

namespace {

QRect placeIn(QWidget* form, QWidget* widget)
{
    return QRect(widget->mapTo(form, QPoint(0, 0)), widget->size());
}

bool takesTab(QWidget* widget)
{
    return !widget->isWindow() && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool isInput(QWidget* widget)
{
    return qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QListWidget*>(widget);
}

// The input a label names: the nearest one on its row to its right, else the one just below it.
QWidget* inputOf(QWidget* form, QLabel* label, const QList<QWidget*>& controls)
{
    const QRect l = placeIn(form, label);
    QWidget* best = nullptr;
    int bestDistance = 0;
    for (QWidget* control : controls) {
        if (!isInput(control))
            continue;
        const QRect c = placeIn(form, control);
        const bool sameRow = c.center().y() >= l.top() && c.center().y() <= l.bottom();
        const bool below =
            c.top() >= l.bottom() - 2 && c.top() <= l.bottom() + 12 && c.left() < l.right() && c.right() > l.left();
        int distance = 0;
        if (sameRow && c.left() >= l.left() + l.width() / 2)
            distance = c.left() - l.right();
        else if (below)
            distance = 1000 + c.top() - l.bottom();
        else
            continue;
        if (!best || distance < bestDistance) {
            best = control;
            bestDistance = distance;
        }
    }
    return best;
}

QString withKey(const QString& text, QSet<QChar>& used)
{
    auto free = [&used](QChar c) { return c.isLetterOrNumber() && !used.contains(c.toLower()); };
    // The first letter of a word first, then any letter or digit.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
            if ((pass == 1 || wordStart) && free(text[i])) {
                used.insert(text[i].toLower());
                return text.left(i) + u'&' + text.mid(i);
            }
        }
    }
    return text;
}

// Rows from the top, each row from the left. A control whose top lies above the middle of a row's
// first control belongs to that row.
QList<QWidget*> rowsOf(QWidget* form, QList<QWidget*> controls)
{
    std::stable_sort(controls.begin(), controls.end(),
                     [form](QWidget* a, QWidget* b) { return placeIn(form, a).top() < placeIn(form, b).top(); });
    QList<QWidget*> ordered;
    for (qsizetype start = 0; start < controls.size();) {
        const QRect first = placeIn(form, controls[start]);
        qsizetype end = start + 1;
        while (end < controls.size() && placeIn(form, controls[end]).top() < first.center().y())
            ++end;
        QList<QWidget*> row = controls.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(),
                         [form](QWidget* a, QWidget* b) { return placeIn(form, a).left() < placeIn(form, b).left(); });
        ordered += row;
        start = end;
    }
    return ordered;
}

} // namespace

QChar accessKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

QList<QWidget*> layoutOrder(QWidget* form)
{
    QList<QWidget*> controls;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (!takesTab(widget))
            continue;
        // The parts of a control (a combo box's line, an up-down's arrows) go with the control.
        bool part = false;
        for (QWidget* up = widget->parentWidget(); up && up != form; up = up->parentWidget())
            part = part || takesTab(up);
        if (!part)
            controls.append(widget);
    }
    // A vertical line divides the band of the form it spans into columns, read one after the other:
    // the controls above the band, each column of it from the left, then the controls below it.
    QList<QRect> dividers;
    for (QFrame* frame : form->findChildren<QFrame*>()) {
        if (frame->frameShape() == QFrame::VLine && frame->isVisibleTo(form))
            dividers.append(placeIn(form, frame));
    }
    if (dividers.isEmpty())
        return rowsOf(form, controls);
    int bandTop = dividers.first().top();
    int bandBottom = dividers.first().bottom();
    QList<int> cuts;
    for (const QRect& line : dividers) {
        bandTop = std::min(bandTop, line.top());
        bandBottom = std::max(bandBottom, line.bottom());
        cuts.append(line.center().x());
    }
    std::sort(cuts.begin(), cuts.end());
    QList<QWidget*> above;
    QList<QWidget*> below;
    QList<QList<QWidget*>> columns(cuts.size() + 1);
    for (QWidget* control : controls) {
        const QRect place = placeIn(form, control);
        if (place.center().y() < bandTop) {
            above.append(control);
        } else if (place.center().y() > bandBottom) {
            below.append(control);
        } else {
            const auto column = std::upper_bound(cuts.begin(), cuts.end(), place.center().x()) - cuts.begin();
            columns[column].append(control);
        }
    }
    QList<QWidget*> ordered = rowsOf(form, above);
    for (const QList<QWidget*>& column : columns)
        ordered += rowsOf(form, column);
    return ordered + rowsOf(form, below);
}

void arrange(QWidget* form)
{
    // Forms built with layouts have their places only once the layout has run.
    if (QLayout* layout = form->layout())
        layout->activate();
    const QList<QWidget*> controls = layoutOrder(form);
    QList<QPair<QLabel*, QWidget*>> labels;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        const QString text = label->text();
        // A wrapped text without a key of its own is a note about the form, not the name of an input.
        if (label->textFormat() == Qt::RichText || (label->wordWrap() && accessKey(text).isNull()) ||
            std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        if (QWidget* input = inputOf(form, label, controls))
            labels.append({label, input});
    }

    // Keys already given stay; the others are handed out in Tab order.
    QSet<QChar> used;
    for (QWidget* control : controls) {
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && !accessKey(button->text()).isNull())
            used.insert(accessKey(button->text()));
    }
    for (const auto& [label, input] : labels) {
        if (!accessKey(label->text()).isNull())
            used.insert(accessKey(label->text()));
    }
    // Buttons first: the form's own buttons must never be left without a key.
    for (QWidget* control : controls) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (button && !button->text().trimmed().isEmpty() && accessKey(button->text()).isNull())
            button->setText(withKey(button->text(), used));
    }
    for (QWidget* control : controls) {
        for (const auto& [label, input] : labels) {
            if (input == control) {
                label->setBuddy(input);
                if (accessKey(label->text()).isNull())
                    label->setText(withKey(label->text(), used));
            }
        }
    }

    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace Keyboard
