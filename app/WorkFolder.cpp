#include "app/WorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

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

namespace WorkFolder {

namespace {

// Where installed programs live. Root may write these, but the program's files do not belong there.
bool isSystemProgramFolder(const QString& folder)
{
    static const QStringList systemFolders = {QStringLiteral("/usr/bin"),  QStringLiteral("/usr/local/bin"),
                                              QStringLiteral("/bin"),      QStringLiteral("/usr/games"),
                                              QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString clean = QDir::cleanPath(folder);
    for (const QString& system : systemFolders) {
        if (clean == system || canonical == system || canonical == QFileInfo(system).canonicalFilePath())
            return true;
    }
    return false;
}

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString reason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

QString advice()
{
    return QStringLiteral("Set XDG_DATA_HOME to a folder you may write, or copy the program into a folder of "
                          "your own and start it from there.");
}

// The sample bit images a new per-user folder starts with; one that cannot be copied is left out.
void copySamples(const QString& samplesFolder, const QString& target)
{
    if (samplesFolder.isEmpty())
        return;
    for (const QString& name : WorkFolderFiles::list(samplesFolder, QStringLiteral("*.Dat")))
        QFile::copy(QDir(samplesFolder).filePath(name), QDir(target).filePath(name));
}

} // namespace

Inputs Inputs::fromEnvironment(const QString& programFolder)
{
    Inputs inputs;
    inputs.programFolder = programFolder;
    inputs.programFolderWritable = QFileInfo(programFolder).isWritable();
    inputs.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    inputs.home = QDir::homePath();
    inputs.samplesFolder = QDir::cleanPath(programFolder + QStringLiteral("/../share/quellomandrite/samples"));
    return inputs;
}

Choice choose(const Inputs& inputs)
{
    if (inputs.programFolderWritable && !isSystemProgramFolder(inputs.programFolder))
        return {inputs.programFolder, false};
    // Relative values of XDG_DATA_HOME are invalid by the base directory rules and are ignored.
    const QString dataHome = !inputs.xdgDataHome.isEmpty() && QDir::isAbsolutePath(inputs.xdgDataHome)
                                 ? inputs.xdgDataHome
                                 : inputs.home + QStringLiteral("/.local/share");
    return {QDir::cleanPath(dataHome + QStringLiteral("/quellomandrite")), true};
}

Prepared prepare(const Inputs& inputs)
{
    const Choice choice = choose(inputs);
    Prepared prepared{choice.path, choice.perUser, false, {}};
    if (!choice.perUser)
        return prepared;

    const std::filesystem::path folder = nativePath(choice.path);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (!error)
            std::filesystem::create_directory(folder, error);
        if (error) {
            prepared.error = QStringLiteral("The work folder %1 cannot be made: %2.\n%3")
                                 .arg(QDir::toNativeSeparators(choice.path), reason(error), advice());
            return prepared;
        }
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
        prepared.made = true;
        copySamples(inputs.samplesFolder, choice.path);
    }
    const QFileInfo info(choice.path);
    if (!info.isDir()) {
        prepared.error = QStringLiteral("The work folder %1 is not a folder.\n%2")
                             .arg(QDir::toNativeSeparators(choice.path), advice());
    } else if (!info.isWritable()) {
        prepared.error = QStringLiteral("The work folder %1 cannot be written.\n%2")
                             .arg(QDir::toNativeSeparators(choice.path), advice());
    }
    return prepared;
}

} // namespace WorkFolder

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
