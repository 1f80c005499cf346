#include "printer/link/FileTransport.h"

#include "app/AppState.h"
#include "app/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// What keeps a file from being written, in plain words where the cause can be seen; the system's
// own text otherwise.
QString whyNotWritable(const QString& path, const QString& otherwise)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.isDir())
        return QStringLiteral("it is a folder");
    if (!folder.exists())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath()));
    if (file.exists() && !file.isWritable())
        return QStringLiteral("permission denied: the file is read-only");
    if (!folder.isWritable())
        return QStringLiteral("permission denied: the folder %1 cannot be written")
            .arg(QDir::toNativeSeparators(folder.filePath()));
    return otherwise;
}

} // namespace

FileTransport::FileTransport(ChannelHost& host, QString path) : ChannelTransport(host), path_(std::move(path)) {}

FileTransport::~FileTransport() = default;

void FileTransport::open()
{
    // The old file stays whole until the new one is complete.
    file_ = std::make_unique<QSaveFile>(path_);
    file_->setDirectWriteFallback(false);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        host_.fail(QStringLiteral("%1 cannot be written: %2").arg(path_, whyNotWritable(path_, file_->errorString())));
        file_.reset();
        return;
    }
    WaitMs(host_.clock(), 200);
    host_.state().SendError = false;
}

void FileTransport::send(const QByteArray& bytes, Flow)
{
    if (!file_) {
        host_.fail(QStringLiteral("%1 is not open").arg(path_));
        return;
    }
    // One write for the whole text: the file cannot tell bytes written one at a time from a block.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file_->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            failed_ = true;
            host_.fail(QStringLiteral("%1 cannot be written: %2").arg(path_, file_->errorString()));
            return;
        }
        done += n;
        host_.sent(n);
    }
}

void FileTransport::close()
{
    if (!file_)
        return;
    if (failed_)
        file_->cancelWriting();
    else if (!file_->commit())
        host_.fail(QStringLiteral("%1 cannot be written: %2").arg(path_, file_->errorString()));
    file_.reset();
}

QString FileTransport::printerName() const
{
    return QStringLiteral("the printer at ");
}
