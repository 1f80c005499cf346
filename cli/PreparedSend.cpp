#include "cli/PreparedSend.h"

#include "printer/ops/PrinterAnswers.h"
#include "printer/ops/PrinterCommands.h"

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

SendRecorder::SendRecorder(QString folder, QStringList keys)
    : folder_(std::move(folder))
    , file_(QDir(folder_).filePath(QStringLiteral("connection.bin")))
    , keys_(std::move(keys))
{}

std::optional<QByteArray> SendRecorder::answer(QByteArrayView question, qint64 at)
{
    const size_t before = questions_.size();
    std::optional<QByteArray> answer = answerOf(question, at);
    if (questions_.size() > before)
        questions_.back().length = question.size();
    return answer;
}

std::optional<QByteArray> SendRecorder::answerBriefly(QByteArrayView question, qint64 at)
{
    for (int index = 0; index < 3; ++index) {
        if (question == PrinterCommands::realTimeStatusQuestion(index == 2 ? 4 : index + 1)) {
            PreparedSend::Question asked{at, PreparedSend::Question::Kind::Ready, {}, {}, {}};
            asked.index = index;
            asked.length = question.size();
            questions_.push_back(asked);
            // On line, cover closed, paper present.
            return QByteArray(1, '\x12');
        }
    }
    return answer(question, at);
}

std::optional<QByteArray> SendRecorder::answerOf(QByteArrayView question, qint64 at)
{
    using Kind = PreparedSend::Question::Kind;
    if (question == PrinterCommands::nvGraphicsRemainingQuestion()) {
        const QString key = keys_.value(confirmed_++);
        questions_.push_back({at, Kind::Capacity, key, {}, {}});
        return QByteArray("\x37\x31\x30\x00", 4);
    }
    // A batch defines at most 20 keys, which one block of the list holds; the printer may list more
    // blocks (keys it held before), which the run reads and answers as they come.
    if (question == PrinterCommands::nvGraphicsKeyListQuestion() && keys_.size() <= PrinterAnswers::KeysPerBlock) {
        questions_.push_back({at, Kind::KeyList, {}, keys_, {}});
        return QByteArray("\x37\x72\x40", 3) + keys_.join(QString()).toLatin1() + '\0';
    }
    for (int index = 0; index < 3; ++index) {
        if (question == PrinterCommands::realTimeStatusQuestion(index == 2 ? 4 : index + 1)) {
            PreparedSend::Question asked{at, Kind::RealTimeStatus, {}, {}, {}};
            asked.index = index;
            questions_.push_back(asked);
            return QByteArray(1, '\x12');
        }
    }
    if (question == PrinterCommands::nvGraphicsCapacityQuestion()) {
        questions_.push_back({at, Kind::TotalCapacity, {}, {}, {}});
        return QByteArray("\x37\x30\x30\x00", 4);
    }
    if (question == PrinterCommands::paperSensorQuestion()) {
        questions_.push_back({at, Kind::Confirm, {}, {}, {}});
        return QByteArray(1, '\0');
    }
    return std::nullopt;
}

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
    session.questions = std::exchange(questions_, {});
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
