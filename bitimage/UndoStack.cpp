#include "bitimage/UndoStack.h"

void UndoStack::clear()
{
    UndoHistory.fill(QString());
    UndoCount = 0;
    redo_.clear();
}

void UndoStack::push(const QString& code, QPoint framePosition, QPoint canvasPosition)
{
    if (UndoCount == Capacity)
        std::move(UndoHistory.begin() + 1, UndoHistory.end(), UndoHistory.begin());
    else
        ++UndoCount;
    UndoHistory[UndoCount - 1] = entry(code, framePosition, canvasPosition);
    redo_.clear();
}

QString UndoStack::pop()
{
    if (UndoCount == 0)
        return {};
    --UndoCount;
    return UndoHistory[UndoCount];
}

QString UndoStack::entry(const QString& code, QPoint framePosition, QPoint canvasPosition)
{
    return code.left(3).leftJustified(3, QLatin1Char(' ')) + field(framePosition.x()) + field(framePosition.y()) +
           field(canvasPosition.x()) + field(canvasPosition.y());
}

QString UndoStack::field(int position)
{
    // Shortest decimal text, right-aligned in five characters; a longer text keeps its last five.
    const QString text = QString::number(position);
    return text.size() > 5 ? text.right(5) : text.rightJustified(5, QLatin1Char(' '));
}
