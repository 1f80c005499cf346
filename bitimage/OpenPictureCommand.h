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
    // Opens the picture that is open again with the fit now chosen, at the top-left of the frame.
    // False when there is none, or when it cannot be read any more.
    bool refit();

private:
    bool load(const QString& path);
    void failed();

    Main& main_;
    QString lastFolder_;
    QString path_; // the picture that is open
};
