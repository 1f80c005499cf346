#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary work folder with small helpers to put files in and read them back.
class TestWorkFolder
{
public:
    TestWorkFolder();

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    bool isValid() const { return dir_.isValid(); }

    void write(const QString& name, const QByteArray& content) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;
    QStringList files() const;

private:
    QTemporaryDir dir_;
};
