#pragma once

#include <QObject>

class Main;
struct MainUi;

// Set > Picture Dots (how an opened picture becomes dots and its fit to the paper) and
// View > Show Dots (the frame shows those dots instead of the picture's colours).
class PictureDotsCommands final : public QObject
{
    Q_OBJECT

public:
    explicit PictureDotsCommands(Main& main);

    void connectTo(const MainUi& ui);

    void setPictureDots();
    // Checks or clears View > Show Dots and shows or hides the dots.
    void showDots(bool on);

private:
    Main& main_;
};
