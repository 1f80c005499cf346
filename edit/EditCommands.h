#pragma once

#include "edit/EditPixels.h"

#include <QObject>

class BitImageCommands;
class CommandContext;
class PlacementCommands;
struct MainUi;

// The Edit menu: Restore, Reverse, the flips and turns, Reduction and Expansion. The moves of the
// picture live in PlacementCommands, which this object owns and connects too.
class EditCommands final : public QObject
{
    Q_OBJECT

public:
    EditCommands(CommandContext& context, BitImageCommands& bitImage);

    void connectTo(const MainUi& ui);
    PlacementCommands& placement() { return *placement_; }

    // The commands as the menu runs them, and as Restore runs them again. Each pushes its own undo
    // entry; a quarter turn that is refused returns false and changes nothing.
    void reverse();
    void horizontalTurn();
    void verticalTurn();
    void turn180();
    bool turn90();
    bool turn270();
    void restore();
    // Does again the step Restore took back last.
    void redo();
    void reduction();
    void expansion();

private:
    enum class Flip { Horizontal, Vertical, Half };

    // Reverse without turning the mark over: the menu item's own check has already turned.
    void reverseImage();
    void flip(Flip kind);
    bool quarterTurn(EditPixels::QuarterTurn turn);
    void rescale(bool expand);
    // After a flip, turn or rescale: the picture is fixed where it stands and the image is edited.
    void fixImage();
    void judgeByChosenDots();
    void showNewSize(int width, int height);
    PassProgress barProgress() const;

    CommandContext& ctx_;
    BitImageCommands& bitImage_;
    PlacementCommands* placement_;
};
