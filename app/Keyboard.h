#pragma once

#include <QList>

class QWidget;

// The keyboard's way through a form: every control with a label gets an access key of its own,
// a label that names an input leads to it, and Tab follows the layout, left to right and top to
// bottom. Each form calls arrange() once its controls stand where they are drawn.
namespace Keyboard {

// The controls Tab stops at, in the layout's reading order: rows from the top, each row from the
// left. A control whose top lies above the middle of a row's first control belongs to that row.
// Where a vertical line divides the form, the band beside it is read column by column.
QList<QWidget*> layoutOrder(QWidget* form);

// Gives each labelled control (buttons, check boxes, option buttons and labels of inputs) an access
// key not used elsewhere in the form, keeping the ones already there, points labels at their
// inputs and sets the Tab order to layoutOrder().
void arrange(QWidget* form);

// The access key of a text: the character after a single "&", or a null character.
QChar accessKey(const QString& text);

} // namespace Keyboard
