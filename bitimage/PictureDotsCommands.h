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
    // The status bar's note says when the chosen method turns a noticeable share of the opened
    // picture's ink white (or its light colours black), and when the picture is larger than the
    // largest frame. True when the ink was spoken of.
    bool checkInk();
    void clearNote();
    // The note as shown; empty while it is hidden.
    QString noteText() const;

private:
    void showNote(const QString& text);

    CommandContext& ctx_;
    OpenPictureCommand& openPicture_;
};
