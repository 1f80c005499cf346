#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

// Files of the work folder are named without regard to case, as the operator thinks of them:
// LOGO.DAT, logo.Dat and Logo.dat are one file.
namespace WorkFolderFiles {

// The path of the entry whose name matches fileName without regard to case: an exact match first,
// then one equal under case folding, then one equal once both are upper-cased. Names are matched
// literally, wildcard characters included. folder + "/" + fileName when there is none.
QString resolve(const QString& folder, const QString& fileName);

// File names (not folders) matching a wildcard pattern such as "*.Dat", sorted without regard to case.
QStringList list(const QString& folder, const QString& pattern);

// The folder of the running executable.
QString applicationFolder();

} // namespace WorkFolderFiles

// The one place that decides where the program keeps its files: the settings file, the bit image
// files, Output.Bin, BMP exports and the single-instance lock. Run from a folder the user may write
// (a build folder, a copy in a folder of its own), that folder, as always. Installed (its folder not
// writable, or one of the system's program folders, which root could write), the per-user data
// folder: $XDG_DATA_HOME/quellomandrite, or ~/.local/share/quellomandrite when XDG_DATA_HOME is
// unset, empty or not an absolute path. The per-user folder is made on first start, with the sample
// bit images in it. A folder that cannot be made or written is reported as a result with a message
// for the user; nothing is made anywhere else instead.
namespace WorkFolder {

// What the choice depends on, gathered by fromEnvironment() or given by tests.
struct Inputs
{
    QString programFolder;
    bool programFolderWritable = true;
    QString xdgDataHome; // the variable's value; empty when unset
    QString home;
    QString samplesFolder; // the installed samples: *.DAT files from here fill a new per-user folder

    static Inputs fromEnvironment(const QString& programFolder);
};

struct Choice
{
    QString path;
    bool perUser = false;
};

// The rule alone: no file system access.
Choice choose(const Inputs& inputs);

struct Prepared
{
    QString path; // the work folder; valid when error is empty
    bool perUser = false;
    bool made = false; // the per-user folder was made on this start
    QString error;     // what went wrong, in words for the user
};

// choose(), then for a per-user folder: make it when missing (0700) with the sample bit images in
// it, and check that it is a folder this user can write.
Prepared prepare(const Inputs& inputs);

} // namespace WorkFolder

// Holds a lock file in the work folder for as long as this instance runs.
class InstanceLock final
{
public:
    explicit InstanceLock(const QString& folder);
    // False only when another live instance holds the lock. A folder where no lock file can be
    // made does not stop the program.
    bool acquire();

private:
    std::unique_ptr<QLockFile> lock_;
};
