#pragma once

#include <QObject>
#include <QStringList>

class BitImageFileCommands;
class CommandContext;
class OpenPictureCommand;
class QMimeData;
class QUrl;
class RegistrationCommands;
struct MainUi;

// What a desktop program of today offers around the menus: the standard shortcuts, pictures and
// bit image files dropped on the window or pasted from the clipboard, and File > Open Recent. Each
// goes through the command the menu runs, with its checks and its questions: a dropped picture is
// opened as File > Open opens it, a dropped bit image file is chosen as a click in the file list
// chooses it. A bit image file from another folder is first copied into the work folder, asking
// before it replaces a file there.
class DesktopCommands final : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxRecent = 8;

    DesktopCommands(CommandContext& context, OpenPictureCommand& openPicture, BitImageFileCommands& files,
                    RegistrationCommands& registration);

    // Shortcuts on the menu items, the Open Recent menu, Paste, and the drops on the window.
    void connectTo(const MainUi& ui);

    // A picture or a bit image file, as File > Open or the file list would take it. False when
    // nothing was opened.
    bool openPath(const QString& path);
    // Edit > Paste: a picture on the clipboard (or a copied file) opened as a picture.
    bool paste();
    // Each bit image file into the NV registration list, as selecting it and Add would.
    int registerFiles(const QStringList& paths);
    // The files of Open Recent, newest first.
    const QStringList& recentFiles() const;

    static bool isBitImageFile(const QString& path);
    // The local files a drop or a copy carries.
    static QStringList localFiles(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember(const QString& path);
    void fillRecentMenu();
    void openRecent(const QString& path);
    bool openBitImageFile(const QString& path);

    CommandContext& ctx_;
    OpenPictureCommand& openPicture_;
    BitImageFileCommands& files_;
    RegistrationCommands& registration_;
};
