#include "app/WorkFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace WorkFolderFiles {

QString resolve(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    // Names are compared as text, never as a name filter: "[", "*" and "?" are letters of a file name here.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    // The program shows and compares names upper-cased, and "straße" upper-cases to "STRASSE", which case
    // folding alone does not reach.
    const QString upper = fileName.toUpper();
    for (const QString& entry : entries) {
        if (entry.toUpper() == upper)
            return dir.filePath(entry);
    }
    return dir.filePath(fileName);
}

QStringList list(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace WorkFolderFiles

InstanceLock::InstanceLock(const QString& folder)
    : lock_(std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral(".quellomandrite.lock"))))
{
    lock_->setStaleLockTime(0);
}

bool InstanceLock::acquire()
{
    if (lock_->tryLock(0))
        return true;
    return lock_->error() != QLockFile::LockFailedError;
}
