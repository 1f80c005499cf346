#pragma once

#include <QObject>
#include <QString>

class BitImageCommands;
class CommandContext;
struct PictureLoadResult;

// File > Open: a picture onto the canvas, in its own colours, at the top-left of the frame.
class OpenPictureCommand final : public QObject
{
    Q_OBJECT

public:
    OpenPictureCommand(CommandContext& context, BitImageCommands& bitImage);

    bool run();
    // Opens the picture that is open again with the fit now chosen, at the top-left of the frame.
    // False when there is none, or when it cannot be read any more.
    bool refit();

private:
    bool load(const QString& path);
    bool show(const QString& path, const PictureLoadResult& loaded);
    void tellFailure();
    void failed();

    CommandContext& ctx_;
    BitImageCommands& bitImage_;
    QString lastFolder_;
    QString path_; // the picture that is open
};
