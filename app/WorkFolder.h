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
