#include "printer/link/OutputChannel.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "printer/link/DeviceTransport.h"
#include "printer/link/FileTransport.h"
#include "printer/link/HexText.h"
#include "printer/link/LanTransport.h"
#include "printer/link/SerialTransport.h"

#include <QDir>

#include <algorithm>
#include <csignal>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A printer that goes away must end a send with an error, not end the program.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

QString LanErrorText(int code, const QString& description)
{
    const qint16 number = qint16(code);
    return QStringLiteral("Err Code=") + (number < 0 ? QString() : QStringLiteral(" ")) + QString::number(number) +
           QStringLiteral("  ") + description;
}

OutputChannel::OutputChannel(AppState& state, Clock& clock, ChannelObserver& observer, QObject* parent)
    : QObject(parent), state_(state), clock_(clock), observer_(observer)
{
    ignoreBrokenPipes();
}

OutputChannel::~OutputChannel()
{
    // Before the answer reader its connection sorts into.
    transport_.reset();
}

void OutputChannel::setModemLines(ModemLines* lines)
{
    lines_ = lines ? lines : &portLines_;
}

void OutputChannel::setOutputFilePath(const QString& path)
{
    outputPath_ = path;
}

QString OutputChannel::outputFilePath() const
{
    return outputPath_.isEmpty() ? QDir(state_.WorkFolder).filePath(QStringLiteral("Output.Bin")) : outputPath_;
}

void OutputChannel::explain(const QString& plain)
{
    if (plain_.isEmpty() && failure_.isEmpty()) {
        plain_ = plain;
        plain_[0] = plain_[0].toUpper();
    }
}

QString OutputChannel::plainFailure() const
{
    if (failure_.isEmpty() || !plain_.isEmpty())
        return plain_;
    return transport_ ? transport_->plainFailure(failure_) : ChannelTransport::sentence(failure_);
}

void OutputChannel::fail(const QString& why)
{
    state_.SendError = true;
    if (failure_.isEmpty())
        failure_ = why;
    // What the system still holds must not reach the printer after the send was called failed:
    // an operator who sends again could otherwise have it written twice.
    if (open_ && transport_)
        transport_->drop();
}

bool OutputChannel::stopRequested()
{
    if (!state_.StopRequest && observer_.stopRequested())
        state_.StopRequest = true;
    return state_.StopRequest;
}

void OutputChannel::lanError(const QString& text, const QString& explanation)
{
    // Shown at the next yield: a send never stops for a message box.
    lanErrorSeen_ = true;
    lanErrors_.append({text, explanation});
    if (lanErrors_.size() == 1)
        QMetaObject::invokeMethod(this, &OutputChannel::reportLanErrors, Qt::QueuedConnection);
}

void OutputChannel::reportLanErrors()
{
    const auto errors = std::exchange(lanErrors_, {});
    for (const auto& [text, explanation] : errors)
        observer_.lanError(text, explanation);
}

void OutputChannel::keepReceived(qsizetype limit)
{
    keepLimit_ = std::max<qsizetype>(0, limit);
    if (received_.size() > keepLimit_)
        received_.truncate(keepLimit_);
}

void OutputChannel::received(QByteArrayView bytes)
{
    keep(bytes);
    reader_.feed(bytes);
}

void OutputChannel::keep(QByteArrayView bytes)
{
    bytesReceived_ += bytes.size();
    const qsizetype room = keepLimit_ - received_.size();
    if (room > 0)
        received_.append(bytes.first(std::min(room, bytes.size())));
}

std::chrono::milliseconds OutputChannel::busyTiming() const
{
    return std::chrono::seconds(state_.AppSettings.BusyTiming);
}

bool OutputChannel::timedOut(std::chrono::milliseconds since) const
{
    return clock_.now() - since >= busyTiming();
}

void OutputChannel::poll(std::chrono::milliseconds since, std::chrono::milliseconds step)
{
    const auto left = busyTiming() - (clock_.now() - since);
    clock_.pollFor(std::clamp(left, 1ms, step));
}

// ---- Open ---------------------------------------------------------------------------------

std::unique_ptr<ChannelTransport> OutputChannel::transportFor(const SettingsRecord& s)
{
    ChannelHost& host = *this;
    if (s.OutputToFile)
        return std::make_unique<FileTransport>(host, outputFilePath());
    if (s.IfType == 1)
        return std::make_unique<SerialTransport>(host, *lines_, ReceiveBound);
    if (s.IfType == 2)
        return std::make_unique<DeviceTransport>(host);
    return std::make_unique<LanTransport>(host, ReceiveBound);
}

void OutputChannel::OpenChannel()
{
    state_.SendError = true;
    state_.StopRequest = false;
    failure_.clear();
    plain_.clear();
    askedYet_ = false;
    stateUnknown_ = false;
    bytesSent_ = 0;
    received_.clear();
    lanErrors_.clear();
    lanErrorSeen_ = false;
    reader_.reset();
    inData_.reset();
    keepLimit_ = 0;
    bytesReceived_ = 0;

    // The last opening's transport lets go of what it still held.
    transport_.reset();
    transport_ = transportFor(state_.AppSettings);
    open_ = true;
    transport_->open();
}

// ---- Send ---------------------------------------------------------------------------------

void OutputChannel::SendHex(QStringView hex, Flow flow)
{
    if (open_)
        transport_->ready();
    if (state_.SendError || state_.StopRequest)
        return;
    if (!open_) {
        fail(QStringLiteral("the channel is not open"));
        return;
    }

    const QByteArray bytes = HexText::toBytes(hex);
    // A printer answers a real-time question wherever it stands, inside image data too: those
    // answers come back ahead of the one a question of ours waits for.
    if (!asking_)
        reader_.realTimeQuestionsInData(inData_.count(bytes));
    transport_->send(bytes, flow);
}

// ---- Answers ------------------------------------------------------------------------------

bool OutputChannel::canAnswer() const
{
    return open_ && (transport_->canAnswer() || (answerRecorder_ && transport_->recordsAnswers()));
}

std::optional<QByteArray> OutputChannel::Ask(QStringView hex, const AnswerEnd& end, Flow flow)
{
    if (state_.SendError || state_.StopRequest)
        return std::nullopt;
    if (!canAnswer()) {
        fail(QStringLiteral("the printer's answers cannot come back over %1")
                 .arg(open_ ? transport_->answerless() : QStringLiteral("a printer device")));
        return std::nullopt;
    }
    if (transport_->recordsAnswers()) {
        SendHex(hex);
        if (state_.SendError)
            return std::nullopt;
        std::optional<QByteArray> answer = answerRecorder_->answer(HexText::toBytes(hex), bytesSent_);
        if (!answer)
            fail(QStringLiteral("the question cannot be recorded to be asked later"));
        return answer;
    }
    // What the printer sent before the question (its own status, answers to questions in the
    // data) is sorted now, so that none of it is taken for this answer.
    if (!transport_->receive())
        return std::nullopt;
    reader_.expect(end);
    asking_ = true;
    SendHex(hex, flow);
    asking_ = false;
    // A connection is no answer: the status line says what the program waits for.
    if (!askedYet_ && !state_.SendError) {
        askedYet_ = true;
        observer_.statusText(QStringLiteral("Waiting for the answer of %1").arg(transport_->printerName()));
    }
    return waitForAnswer();
}

std::optional<QByteArray> OutputChannel::ReadAnswer(const AnswerEnd& end)
{
    if (state_.SendError || state_.StopRequest)
        return std::nullopt;
    if (!canAnswer()) {
        fail(QStringLiteral("the printer's answers cannot come back over this interface"));
        return std::nullopt;
    }
    reader_.expect(end);
    return waitForAnswer();
}

std::optional<QByteArray> OutputChannel::AskBriefly(QStringView hex, std::chrono::milliseconds within)
{
    if (state_.SendError || state_.StopRequest || !canAnswer())
        return std::nullopt;
    if (transport_->recordsAnswers()) {
        SendHex(hex, Flow::PastXoff);
        return state_.SendError ? std::nullopt : answerRecorder_->answerBriefly(HexText::toBytes(hex), bytesSent_);
    }
    if (!transport_->receive())
        return std::nullopt;
    reader_.expect(AnswerEnd::realTimeStatus());
    asking_ = true;
    SendHex(hex, Flow::PastXoff);
    asking_ = false;
    const auto start = clock_.now();
    while (!state_.SendError) {
        const bool line = transport_->receive();
        if (line && reader_.hasAnswer()) {
            reader_.expectNothing();
            return reader_.takeAnswer();
        }
        if (!line)
            break;
        if (stopRequested()) {
            fail(QStringLiteral("stopped while waiting for the printer's answer"));
            break;
        }
        if (clock_.now() - start >= within || !reader_.failure().isEmpty()) {
            // Should the answer still come, it is no answer to a later question.
            reader_.expectNothing();
            reader_.realTimeQuestionsInData(1);
            return std::nullopt;
        }
        clock_.pollFor(std::clamp(within - (clock_.now() - start), 1ms, transport_->pollStep()));
    }
    reader_.expectNothing();
    return std::nullopt;
}

void OutputChannel::Refuse(const QString& why, const QString& plain)
{
    if (!plain.isEmpty())
        explain(plain);
    fail(why);
}

qint64 OutputChannel::bytesTaken() const
{
    return transport_ ? transport_->taken(bytesSent_) : bytesSent_;
}

std::optional<QByteArray> OutputChannel::waitForAnswer()
{
    auto start = clock_.now();
    int unacknowledged = transport_->unacknowledged();
    for (;;) {
        if (state_.SendError) {
            reader_.expectNothing();
            return std::nullopt;
        }
        const bool line = transport_->receive();
        if (reader_.hasAnswer()) {
            reader_.expectNothing();
            if (!line)
                return std::nullopt;
            return reader_.takeAnswer();
        }
        if (!line) {
            reader_.expectNothing();
            return std::nullopt;
        }
        if (!reader_.failure().isEmpty()) {
            fail(reader_.failure());
            reader_.expectNothing();
            return std::nullopt;
        }
        if (stopRequested()) {
            fail(QStringLiteral("stopped while waiting for the printer's answer"));
            reader_.expectNothing();
            return std::nullopt;
        }
        // The printer answers once it has worked through everything before the question: while
        // it is still taking those bytes, the time allowed for its answer has not begun.
        const int left = transport_->unacknowledged();
        if (left < unacknowledged)
            start = clock_.now();
        unacknowledged = left;
        if (left == 0 && timedOut(start)) {
            const int partial = reader_.partial();
            QString why =
                partial == 0
                    ? QStringLiteral("the printer did not answer within %1 seconds").arg(state_.AppSettings.BusyTiming)
                    : QStringLiteral("the printer's answer was cut short: %1 byte(s) within %2 seconds")
                          .arg(partial)
                          .arg(state_.AppSettings.BusyTiming);
            if (partial == 0 && reader_.strays() > 0)
                why += QStringLiteral("; it sent only %1 byte(s) that answer no question (%2)")
                           .arg(reader_.strays())
                           .arg(QString::fromLatin1(reader_.strayBytes().toHex(' ')).toUpper());
            explain(partial == 0
                        ? QStringLiteral("%1 did not answer within %2 seconds. Is it switched on and on line (cover "
                                         "closed, paper in)?")
                              .arg(transport_->printerName())
                              .arg(state_.AppSettings.BusyTiming)
                        : QStringLiteral("%1 began to answer, but its answer stopped short within %2 seconds. Try "
                                         "again; if it happens again, switch the printer off and on.")
                              .arg(transport_->printerName())
                              .arg(state_.AppSettings.BusyTiming));
            fail(why);
            reader_.expectNothing();
            return std::nullopt;
        }
        if (left > 0 && timedOut(start)) {
            explain(transport_->tookNothing());
            fail(QStringLiteral("the printer did not take the last %1 bytes before the question within %2 seconds")
                     .arg(left)
                     .arg(state_.AppSettings.BusyTiming));
            reader_.expectNothing();
            return std::nullopt;
        }
        poll(start, transport_->pollStep());
    }
}

// ---- Close --------------------------------------------------------------------------------

void OutputChannel::CloseChannel()
{
    if (open_)
        transport_->close();
    open_ = false;
}
