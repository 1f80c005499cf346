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
    // Selects the work folder's entry fileName in the file list, as a click does (with its question
    // about unsaved edits). True when the canvas then shows that file.
    bool openEntry(const QString& fileName);

Q_SIGNALS:
    // A bit image file was loaded onto the canvas from the file list.
    void loaded(const QString& path);

private:
    void selectionChanged();
    void tellLoadFailure(const QString& entry, const QString& reason);
    void loadFailed(const QString& entry, const QString& reason);
    void saveFailed();
    // The sentence after "saved": what to do with the file next.
    QString nextStep() const;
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
