#pragma once

#include <QObject>
#include <QString>

class BitImageCommands;
class BmpExportCommand;
class CommandContext;
struct MainUi;

// The bit image files of the work folder: Load on a selection in the file list, File > Save and
// File > Save as.
class BitImageFileCommands final : public QObject
{
    Q_OBJECT

public:
    BitImageFileCommands(CommandContext& context, BitImageCommands& bitImage, BmpExportCommand& bmpExport);

    void connectTo(const MainUi& ui);

    // Reads the file selected in FileList onto the canvas. False when it was refused.
    bool load();
    // Writes the frame's dots to DatFileName + ".DAT" and loads the file back. While DatFileName is the
    // loaded file's name, that file is written, whatever the letters of its name.
    bool save();
    // A Save as that fails leaves DatFileName as it was before the dialog.
    void saveAs();
    // Leaves the file list without a selection, as a new image has no file; loads nothing.
    void clearSelection();

private:
    void selectionChanged();
    void tellLoadFailure(const QString& entry, const QString& reason);
    void loadFailed(const QString& entry, const QString& reason);
    void saveFailed();
    bool saveTo(const QString& entry);
    QString savePath(const QString& entry) const;
    QString selectedFile() const;
    void reselect(const QString& fileName);

    CommandContext& ctx_;
    BitImageCommands& bitImage_;
    BmpExportCommand& bmpExport_;
    QString selected_; // the entry the canvas shows, to go back to when a change is refused
    bool reloading_ = false;
};
