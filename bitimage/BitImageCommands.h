#pragma once

#include <QObject>

class CommandContext;
struct MainUi;

// File > New, the bit image size items of the Set menu and the print-size mode.
class BitImageCommands final : public QObject
{
    Q_OBJECT

public:
    explicit BitImageCommands(CommandContext& context);

    void connectTo(const MainUi& ui);

    // Resets to an empty bit image of the configured size. Asks first while the image has
    // unsaved changes; false when the operator keeps it.
    bool New();
    void setBISize();
    void setDefaultBISize();
    void setBIMode(int mode);

    // Quarter turns swap width and height, so they are offered only while both are valid widths.
    // Every command that changes the size calls this afterwards.
    void enableQuarterTurns();

Q_SIGNALS:
    // New has reset the image: whatever file the list shows selected is not on the canvas any more.
    void cleared();

private:
    CommandContext& ctx_;
};
