#pragma once

#include <QObject>
#include <QString>

class Main;

// File > Open: a picture onto the canvas, in its own colours, at the top-left of the frame.
class OpenPictureCommand final : public QObject
{
    Q_OBJECT

public:
    explicit OpenPictureCommand(Main& main);

    bool run();

private:
    void failed();

    Main& main_;
    QString lastFolder_;
};
