#pragma once

#include <QPoint>
#include <QString>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

// The last ten steps that changed the bit image or moved the picture. Each entry is 23
// characters: a 3-character code naming the step that takes it back, then the frame's left and
// top in the viewport and the canvas's left and top in the frame, 5 characters each.
class UndoStack final
{
public:
    static constexpr int Capacity = 10;

    std::array<QString, Capacity> UndoHistory{};
    quint8 UndoCount = 0;

    // Also forgets the steps that could be redone.
    void clear();
    // A full history drops its oldest entry. A new step forgets the steps that could be redone.
    void push(const QString& code, QPoint framePosition, QPoint canvasPosition);
    // Takes the newest entry off; empty when there is none.
    QString pop();
    QString newest() const { return UndoCount ? UndoHistory[UndoCount - 1] : QString(); }

    static QString entry(const QString& code, QPoint framePosition, QPoint canvasPosition);
    static QString field(int position);

    // The steps Restore took back, newest last, in the entries' form: the code names the step that
    // does it again. Restore runs steps that push their own entries, so it takes this list before
    // and gives it back after.
    std::vector<QString> takeRedo() { return std::exchange(redo_, {}); }
    void setRedo(std::vector<QString> redo) { redo_ = std::move(redo); }
    bool canRedo() const { return !redo_.empty(); }

private:
    std::vector<QString> redo_;
};
