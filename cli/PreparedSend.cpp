#include "cli/PreparedSend.h"

#include <QDir>
#include <QFile>

#include <utility>

qint64 PreparedSend::totalBytes() const
{
    qint64 total = 0;
    for (const Session& s : sessions)
        total += s.bytes.size();
    return total;
}

SendRecorder::SendRecorder(QString folder)
    : folder_(std::move(folder)), file_(QDir(folder_).filePath(QStringLiteral("connection.bin")))
{}

void SendRecorder::collect()
{
    QFile closed(file_);
    if (!closed.exists() || !closed.open(QIODevice::ReadOnly))
        return;
    PreparedSend::Session session;
    session.bytes = closed.readAll();
    closed.close();
    QFile::remove(file_);
    session.pauses = std::exchange(pending_, {});
    send_.sessions.push_back(std::move(session));
}

void SendRecorder::wait(int ms, bool open, qint64 sent)
{
    collect();
    // A wait before any connection is held at the start of the first one.
    if (open || send_.sessions.empty())
        pending_.push_back({open ? sent : 0, ms});
    else
        send_.sessions.back().afterMs += ms;
}
