#pragma once

#include <QObject>

class CommandContext;
class OpenPictureCommand;
struct MainUi;

// Set > Picture Dots (how an opened picture becomes dots and its fit to the paper) and
// View > Show Dots (the frame shows those dots instead of the picture's colours).
class PictureDotsCommands final : public QObject
{
    Q_OBJECT

public:
    PictureDotsCommands(CommandContext& context, OpenPictureCommand& openPicture);

    void connectTo(const MainUi& ui);

    void setPictureDots();
    // Checks or clears View > Show Dots and shows or hides the dots.
    void showDots(bool on);

private:
    CommandContext& ctx_;
    OpenPictureCommand& openPicture_;
};
