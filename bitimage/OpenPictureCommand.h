#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class BitImageCommands;
class CommandContext;
struct PictureLoadResult;
class QImage;

// File > Open: a picture onto the canvas, in its own colours, at the top-left of the frame.
class OpenPictureCommand final : public QObject
{
    Q_OBJECT

public:
    OpenPictureCommand(CommandContext& context, BitImageCommands& bitImage);

    bool run();
    // File > Open's steps from the chosen file on: the drop of a picture on the window, Open
    // Recent and Paste take this path, with its checks and its question.
    bool openFile(const QString& path);
    // A picture from the clipboard, opened as a file of that name would be: it is kept in a
    // private folder so that a new fit can read it again.
    bool openImage(const QImage& picture, const QString& fileName);
    // The folder the Open dialog starts in: the last one a picture came from, else the user's
    // pictures folder.
    QString startFolder() const;
    // Opens the picture that is open again with the fit now chosen, at the top-left of the frame.
    // False when there is none, or when it cannot be read any more.
    bool refit();

Q_SIGNALS:
    // A picture stands on the canvas, by Open, a drop, a paste or a new fit.
    void shown();
    // A picture was opened from a file the user chose (not from the clipboard).
    void opened(const QString& path);

private:
    bool openPicture(const QString& path, bool chosenByUser);
    bool load(const QString& path);
    bool show(const QString& path, const PictureLoadResult& loaded);
    void tellFailure();
    void failed();

    CommandContext& ctx_;
    BitImageCommands& bitImage_;
    QString lastFolder_;
    QString path_; // the picture that is open
    std::unique_ptr<QTemporaryDir> pasted_;
};
