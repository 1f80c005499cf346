#include "TestWorkFolder.h"

#include <QDir>
#include <QFile>

TestWorkFolder::TestWorkFolder() = default;

void TestWorkFolder::write(const QString& name, const QByteArray& content) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(name));
}

QByteArray TestWorkFolder::read(const QString& name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TestWorkFolder::exists(const QString& name) const
{
    return QFile::exists(filePath(name));
}

QStringList TestWorkFolder::files() const
{
    return QDir(path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
