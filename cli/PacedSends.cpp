#include "cli/PacedSends.h"

#include "printer/link/AnswerReader.h"
#include "printer/link/LanConnection.h"
#include "printer/link/OutputChannel.h"
#include "printer/link/SocketDrain.h"
#include "printer/ops/PrinterAnswers.h"
#include "printer/ops/PrinterCommands.h"
#include "printer/ops/Transfers.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/resource.h>

namespace {

// The channel's own waits around a connection, left out with --fast.
constexpr int BeforeConnectMs = 500;
constexpr int ClosingWaitMs = 1000;
// How long a printer may take to accept the connection: the channel's 50 rounds of 100 ms.
constexpr int ConnectMs = 5000;
// Bytes handed to the system at a time.
constexpr qint64 WritePiece = 64 * 1024;
constexpr int DrainPollMs = 5;
// How often a run that awaits an answer looks at the time: the answer itself is read as it comes.
constexpr int AnswerPollMs = 50;
// How long a printer is given to say whether it is ready before it is written to all the same.
constexpr int ReadyAnswerMs = 1000;
// Open files kept for everything but the runs: the tool's own files, a port lane, Qt.
constexpr int FileReserve = 64;

QString plural(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

// One printer's run: where it is in the prepared send, its socket and its one timer.
class PacedSends::Run final : public QObject
{
public:
    Run(PacedSends& owner, size_t index, const PreparedSend& send, Destination destination)
        : owner_(owner), index_(index), send_(send), destination_(std::move(destination))
    {}
    ~Run() override
    {
        dropSocket(true);
        dropConnection(true);
    }

    void start()
    {
        clock_.start();
        started_ = true;
        QHostAddress address;
        if (address.setAddress(destination_.host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
            address_ = address;
            beginSession();
            return;
        }
        lookup_ = QHostInfo::lookupHost(destination_.host, this, [this](const QHostInfo& info) {
            lookup_ = -1;
            QString error;
            const std::optional<QHostAddress> v4 = FirstIPv4(info, destination_.host, &error);
            if (!v4) {
                fail(error);
                return;
            }
            address_ = *v4;
            beginSession();
        });
    }

    void stop()
    {
        if (done_)
            return;
        if (!started_) {
            finish({SendOutcome::Status::Stopped, QStringLiteral("stopped before anything was sent")});
            return;
        }
        const PreparedSend::Session* session = current();
        // What the printer took of the connection, not what was handed to the system, names
        // where it stopped.
        const int left = unacknowledged();
        const bool whole = session && offset_ >= session->bytes.size() && question_ >= session->questions.size() &&
                           (phase_ == Phase::Closing || phase_ == Phase::After || (link_.isOpen() && left == 0));
        // The printer has every byte of the job, the print included: the stop cut nothing short.
        if (whole && session_ + 1 == send_.sessions.size()) {
            succeed();
            return;
        }
        QString text = session ? session->stoppedText : QStringLiteral("stopped after %1");
        if (whole && !session->wholeStoppedText.isEmpty())
            text = session->wholeStoppedText;
        if (phase_ == Phase::Answering && left == 0)
            text = session->questions[question_].stoppedText;
        const qint64 taken = whole ? sessionBytes_ : sessionBytes_ - left;
        if (taken == 0 && session_ == 0)
            text = QStringLiteral("stopped after %1; the printer took nothing");
        finish({SendOutcome::Status::Stopped, text.arg(plural(taken, "byte", "bytes"))});
    }

    int progress() const
    {
        const qint64 total = send_.totalBytes();
        if (done_ && ok_)
            return 1000;
        return total == 0 ? 0 : int(std::clamp<qint64>(sent_ * 1000 / total, 0, 1000));
    }

protected:
    // Bytes of the connection the printer has not acknowledged yet.
    int unacknowledged() const { return link_.unacknowledged(); }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != timer_)
            return;
        killTimer(timer_);
        timer_ = 0;
        const Phase phase = phase_;
        switch (phase) {
        case Phase::BeforeConnect:
            connectNow();
            break;
        case Phase::Connecting:
            fail(QStringLiteral("no connection to %1 within %2 seconds").arg(target()).arg(ConnectMs / 1000));
            break;
        case Phase::Pausing:
            ++pause_;
            phase_ = Phase::Sending;
            pump();
            break;
        case Phase::Sending:
            fail(link_.held() ? QStringLiteral("the printer held the data back (XOFF) for %1 seconds after taking %2")
                                    .arg(busySeconds())
                                    .arg(plural(sessionBytes_ - unacknowledged(), "byte", "bytes"))
                              : QStringLiteral("the printer took no data for %1 seconds").arg(busySeconds()));
            break;
        case Phase::Draining:
            drain();
            break;
        case Phase::Closing:
            closed();
            break;
        case Phase::Answering:
            checkAnswer();
            break;
        case Phase::After:
            ++session_;
            beginSession();
            break;
        case Phase::Idle:
            break;
        }
    }

private:
    enum class Phase { Idle, BeforeConnect, Connecting, Sending, Pausing, Answering, Draining, Closing, After };
    using Question = PreparedSend::Question;

    const PreparedSend::Session* current() const
    {
        return session_ < send_.sessions.size() ? &send_.sessions[session_] : nullptr;
    }
    QString target() const { return QStringLiteral("%1 port %2").arg(address_.toString()).arg(destination_.port); }
    int busySeconds() const { return send_.timing; }

    void wait(Phase phase, int ms)
    {
        phase_ = phase;
        if (timer_)
            killTimer(timer_);
        timer_ = startTimer(std::max(ms, 0), Qt::PreciseTimer);
    }

    void beginSession()
    {
        // The printer's automatic status as it last sent it, kept from connection to connection.
        if (reader_.autoStatus())
            status_.autoStatus = reader_.autoStatus();
        if (!current()) {
            succeed();
            return;
        }
        offset_ = 0;
        pause_ = 0;
        question_ = 0;
        reader_.reset();
        inData_.reset();
        sessionBytes_ = 0;
        lanErrors_.clear();
        readyAnswers_ = 0;
        readyUntold_ = false;
        answersBeforeData_ = 0;
        if (send_.fast)
            connectNow();
        else
            wait(Phase::BeforeConnect, BeforeConnectMs);
    }

    // Every connection went through.
    void succeed()
    {
        SendOutcome outcome{SendOutcome::Status::Ok, send_.okDetail};
        if (stateUnknown_)
            outcome.detail += QStringLiteral("; ") + QLatin1String(StateNotKnownText);
        if (send_.status) {
            const PrinterStatusReport report = StatusReportOf(status_);
            outcome.detail = report.text();
            outcome.nvGraphicsKeys = report.nvGraphicsKeys;
        }
        finish(std::move(outcome));
    }

    void connectNow()
    {
        dropSocket(false);
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &Run::connected);
        connect(socket_, &QTcpSocket::errorOccurred, this, &Run::connectError);
        wait(Phase::Connecting, ConnectMs);
        socket_->connectToHost(address_, destination_.port);
    }

    // The connection is made; from here on the run works on the connection itself, so that what
    // the printer does (closing its side after reading everything, a reset) is seen as it is, and
    // no byte of the shared send is copied into a buffer of the run.
    void connected()
    {
        socket_->disconnect(this);
        const bool adopted = link_.adopt(*socket_);
        dropSocket(false);
        if (!adopted) {
            fail(QStringLiteral("the connection to the printer cannot be used: %1").arg(systemError(link_.error())));
            return;
        }
        readWatch_ = new QSocketNotifier(qintptr(link_.descriptor()), QSocketNotifier::Read, this);
        writeWatch_ = new QSocketNotifier(qintptr(link_.descriptor()), QSocketNotifier::Write, this);
        writeWatch_->setEnabled(false);
        connect(readWatch_, &QSocketNotifier::activated, this, &Run::readable);
        connect(writeWatch_, &QSocketNotifier::activated, this, [this] {
            writeWatch_->setEnabled(false);
            if (phase_ == Phase::Sending)
                pump();
        });
        phase_ = Phase::Sending;
        killTimer(timer_);
        timer_ = 0;
        // What the printer said on its own first (its XOFF, its automatic status), then the data.
        readable();
        if (!done_)
            pump();
    }

    void connectError()
    {
        if (phase_ != Phase::Connecting)
            return;
        const QString text = LanErrorText(int(socket_->error()), socket_->errorString());
        if (!lanErrors_.contains(text))
            lanErrors_.append(text);
        fail(QStringLiteral("no connection to %1").arg(target()));
    }

    // What the printer sends is read and sorted: an awaited answer is taken from it, its XON lets
    // held data go on. Its closing its side is no failure by itself: whether it took every byte is
    // told by the acknowledgements, or by the reset that follows.
    void readable()
    {
        if (!link_.isOpen() || link_.peerClosed())
            return;
        const bool wasHeld = link_.held();
        switch (link_.read()) {
        case LanConnection::Read::Failed:
            fail(QStringLiteral("the connection to the printer broke%1: %2")
                     .arg(phase_ == Phase::Closing ? QStringLiteral(" as it closed") : QString(),
                          systemError(link_.error())));
            return;
        case LanConnection::Read::PeerClosed:
            readWatch_->setEnabled(false);
            if (phase_ == Phase::Closing && send_.fast) {
                closed();
                return;
            }
            break;
        case LanConnection::Read::Open:
            break;
        }
        if (phase_ == Phase::Answering)
            checkAnswer();
        else if (phase_ == Phase::Sending && wasHeld && !link_.held())
            pump();
    }

    // The question is on its way: its answer is awaited, the time allowed running from the moment
    // the printer has taken everything before it.
    void ask()
    {
        const Question& question = current()->questions[question_];
        if (question.kind == Question::Kind::Ready && readyUntold_) {
            // The printer left the first question unanswered: the others are not waited for, and
            // their answers, should they come, answer nothing later.
            reader_.realTimeQuestionsInData(1);
            ++question_;
            phase_ = Phase::Sending;
            pump();
            return;
        }
        reader_.expect(answerEnd(question));
        inData_.reset();
        if (question.kind == Question::Kind::KeyList) {
            heldKeys_.clear();
            blocks_ = 0;
            askedAgain_ = false;
        }
        phase_ = Phase::Answering;
        answerUnacknowledged_ = -1;
        checkAnswer();
    }

    static AnswerEnd answerEnd(const Question& question)
    {
        switch (question.kind) {
        case Question::Kind::Capacity:
        case Question::Kind::TotalCapacity:
            return AnswerEnd::at('\0', PrinterAnswers::CapacityMost);
        case Question::Kind::RealTimeStatus:
        case Question::Kind::Ready:
            return AnswerEnd::realTimeStatus();
        case Question::Kind::KeyList:
            return AnswerEnd::at('\0', PrinterAnswers::KeyBlockMost);
        case Question::Kind::Confirm:
            break;
        }
        return AnswerEnd::transmitStatus();
    }

    void checkAnswer()
    {
        if (phase_ != Phase::Answering || done_)
            return;
        const Question& question = current()->questions[question_];
        if (reader_.hasAnswer()) {
            const QByteArray answer = reader_.takeAnswer();
            reader_.expectNothing();
            answered(question, answer);
            return;
        }
        if (!reader_.failure().isEmpty()) {
            fail(question.failurePrefix + reader_.failure());
            return;
        }
        if (link_.peerClosed()) {
            fail(question.failurePrefix + QStringLiteral("the printer closed the connection before it answered"));
            return;
        }
        const int left = unacknowledged();
        if (answerUnacknowledged_ < 0 || left < answerUnacknowledged_)
            answerSince_ = clock_.elapsed();
        answerUnacknowledged_ = left;
        if (question.kind == Question::Kind::Ready && left == 0 && clock_.elapsed() - answerSince_ >= ReadyAnswerMs) {
            // No word of its state: written to all the same, and the result says so.
            readyUntold_ = true;
            reader_.expectNothing();
            reader_.realTimeQuestionsInData(1);
            judgeReady();
            return;
        }
        if (clock_.elapsed() - answerSince_ >= busySeconds() * 1000) {
            if (left > 0) {
                fail(question.failurePrefix +
                     QStringLiteral("the printer did not take the last %1 bytes before the question within %2 seconds")
                         .arg(left)
                         .arg(busySeconds()));
                return;
            }
            const int partial = reader_.partial();
            QString why = partial == 0
                              ? QStringLiteral("the printer did not answer within %1 seconds").arg(busySeconds())
                              : QStringLiteral("the printer's answer was cut short: %1 byte(s) within %2 seconds")
                                    .arg(partial)
                                    .arg(busySeconds());
            if (partial == 0 && reader_.strays() > 0)
                why += QStringLiteral("; it sent only %1 byte(s) that answer no question (%2)")
                           .arg(reader_.strays())
                           .arg(QString::fromLatin1(reader_.strayBytes().toHex(' ')).toUpper());
            fail(question.failurePrefix + why);
            return;
        }
        wait(Phase::Answering, AnswerPollMs);
    }

    // Reads the answer as a single send reads it; the key list goes on block by block.
    void answered(const Question& question, const QByteArray& answer)
    {
        QString why;
        switch (question.kind) {
        case Question::Kind::Capacity:
        case Question::Kind::TotalCapacity: {
            const bool total = question.kind == Question::Kind::TotalCapacity;
            const std::optional<qint64> capacity = PrinterAnswers::capacity(
                answer, total ? PrinterAnswers::TotalCapacity : PrinterAnswers::RemainingCapacity, &why);
            if (!capacity)
                return fail(question.failurePrefix + why);
            (total ? status_.total : status_.free) = capacity;
            break;
        }
        case Question::Kind::RealTimeStatus: {
            const std::optional<quint8> byte = PrinterAnswers::realTimeStatus(answer, &why);
            if (!byte)
                return fail(question.failurePrefix + why);
            status_.realTime[size_t(std::clamp(question.index, 0, 2))] = *byte;
            // An off-line printer answers real-time questions only: the graphics set's questions
            // would wait out the timing. The report says they were not asked.
            const size_t next = question_ + 1;
            if (send_.status && question.index == 2 && PrinterAnswers::offLine(status_.realTime[0]) &&
                next < current()->questions.size() &&
                current()->questions[next].kind != Question::Kind::RealTimeStatus) {
                status_.graphicsNotAsked = true;
                if (reader_.autoStatus())
                    status_.autoStatus = reader_.autoStatus();
                const PrinterStatusReport report = StatusReportOf(status_);
                SendOutcome outcome{SendOutcome::Status::Ok, report.text()};
                finish(std::move(outcome));
                return;
            }
            break;
        }
        case Question::Kind::Confirm:
            if (!PrinterAnswers::paperSensor(answer, &why))
                return fail(question.failurePrefix + why);
            break;
        case Question::Kind::Ready: {
            const std::optional<quint8> byte = PrinterAnswers::realTimeStatus(answer, &why);
            if (byte) {
                readyStatus_[size_t(std::clamp(question.index, 0, 2))] = *byte;
                ++readyAnswers_;
            } else {
                readyUntold_ = true;
            }
            judgeReady();
            return;
        }
        case Question::Kind::KeyList: {
            // A printer lists at most 40 keys a block; far more blocks mean a list that never ends.
            constexpr int MostBlocks = 64;
            const std::optional<PrinterAnswers::KeyBlock> block = PrinterAnswers::keyBlock(answer, &why);
            if (!block && !askedAgain_) {
                // Asked for once more (NAK) before the list is given up.
                askedAgain_ = true;
                if (sendNow(PrinterCommands::negativeAcknowledge()))
                    awaitAgain(question);
                return;
            }
            if (!block || ++blocks_ > MostBlocks) {
                sendNow(PrinterCommands::cancel());
                return fail(question.failurePrefix + (block ? QStringLiteral("the key code list does not end") : why));
            }
            askedAgain_ = false;
            heldKeys_ += block->keys;
            if (block->more) {
                if (sendNow(PrinterCommands::acknowledge()))
                    awaitAgain(question);
                return;
            }
            // The last block: its ACK, the next byte of the prepared send, goes out at once, while
            // the printer holds the data too.
            const QByteArray& bytes = current()->bytes;
            if (offset_ < bytes.size() && bytes.at(offset_) == PrinterCommands::acknowledge().at(0)) {
                if (!sendNow(PrinterCommands::acknowledge()))
                    return;
                ++offset_;
            }
            QStringList missing;
            for (const QString& key : question.keys) {
                if (!heldKeys_.contains(key) && !missing.contains(key))
                    missing.append(key);
            }
            if (!missing.isEmpty())
                return fail(QStringLiteral("the printer does not hold the image%1 under key%1 %2")
                                .arg(missing.size() == 1 ? QString() : QStringLiteral("s"),
                                     missing.join(QStringLiteral(", "))));
            status_.keys = heldKeys_;
            break;
        }
        }
        ++question_;
        phase_ = Phase::Sending;
        pump();
    }

    void awaitAgain(const Question& question)
    {
        reader_.expect(answerEnd(question));
        answerUnacknowledged_ = -1;
        checkAnswer();
    }

    // After a question asked before writing: once the last of them is passed, a printer that said it
    // is off line, out of paper or has its cover open (in its answers or its automatic status) is
    // not written to.
    void judgeReady()
    {
        const std::vector<Question>& questions = current()->questions;
        ++question_;
        const bool more = question_ < questions.size() && questions[question_].kind == Question::Kind::Ready;
        if (!more) {
            const PrinterReadiness readiness = PrinterReadiness::of(
                readyAnswers_ == 3 ? std::optional(readyStatus_) : std::nullopt, reader_.autoStatus());
            if (readiness.known && !readiness.ready)
                return fail(readiness.refusal());
            if (!readiness.known)
                stateUnknown_ = true;
        }
        phase_ = Phase::Sending;
        pump();
    }

    // A reply of the host that depends on the printer's answer: not part of the prepared bytes.
    // The printer waits for it in the middle of its own answer, so it goes out even while the
    // printer holds the data.
    bool sendNow(const QByteArray& bytes)
    {
        const LanConnection::Write step = link_.write(bytes, true);
        sent_ += step.bytes;
        sessionBytes_ += step.bytes;
        if (step.state == LanConnection::Write::State::Failed) {
            fail(QStringLiteral("the printer closed the connection: %1").arg(systemError(step.error)));
            return false;
        }
        if (step.bytes != bytes.size()) {
            fail(QStringLiteral("the printer took no reply to its answer: it takes no more data"));
            return false;
        }
        return true;
    }

    // Hands bytes to the system up to the next pause; the pause starts once they are on the
    // wire, as a single send waits for them before it sleeps.
    void pump()
    {
        const PreparedSend::Session& session = *current();
        const qint64 size = session.bytes.size();
        for (;;) {
            const bool pauseDue = pause_ < session.pauses.size() && session.pauses[pause_].at <= offset_;
            const bool questionDue = question_ < session.questions.size() && session.questions[question_].at <= offset_;
            qint64 limit = pause_ < session.pauses.size() ? std::min(session.pauses[pause_].at, size) : size;
            const Question* next = question_ < session.questions.size() ? &session.questions[question_] : nullptr;
            // The question's own bytes: no real-time question in the data, even when it is one.
            const qint64 questionFrom = next ? next->at - next->length : size;
            bool pastXoff = false;
            if (next) {
                limit = std::min(limit, next->at);
                // A real-time question goes out while the printer holds the data: it is worked
                // through even then. The data before it waits.
                if (next->kind == Question::Kind::RealTimeStatus || next->kind == Question::Kind::Ready) {
                    if (offset_ < questionFrom)
                        limit = std::min(limit, questionFrom);
                    else
                        pastXoff = true;
                }
            }
            if (offset_ < limit) {
                const qint64 piece = std::min(WritePiece, limit - offset_);
                const LanConnection::Write step =
                    link_.write(QByteArrayView(session.bytes).sliced(offset_, piece), pastXoff);
                if (step.bytes > 0) {
                    if (!pastXoff)
                        answersBeforeData_ = reader_.answersTaken();
                    // The printer answers real-time questions that stand in the data.
                    const qint64 data = std::clamp<qint64>(questionFrom - offset_, 0, step.bytes);
                    reader_.realTimeQuestionsInData(inData_.count(QByteArrayView(session.bytes).sliced(offset_, data)));
                    offset_ += step.bytes;
                    sessionBytes_ += step.bytes;
                    sent_ += step.bytes;
                    continue;
                }
                if (step.state == LanConnection::Write::State::Full) {
                    writeWatch_->setEnabled(true);
                    return stallWatch();
                }
                // Held: the printer's XON, read as it comes, lets the data go on.
                if (step.state == LanConnection::Write::State::Held)
                    return stallWatch();
                fail(QStringLiteral("the printer closed the connection: %1").arg(systemError(step.error)));
                return;
            }
            if (questionDue) {
                ask();
                return;
            }
            if (pauseDue) {
                if (send_.fast) {
                    ++pause_;
                    continue;
                }
                wait(Phase::Pausing, session.pauses[pause_].ms);
                return;
            }
            drain();
            return;
        }
    }

    // Waiting for the system to take more: the printer must take something within the busy time,
    // counted from the last bytes it took.
    void stallWatch()
    {
        if (timer_ == 0 || offset_ != stalledAt_) {
            stalledAt_ = offset_;
            wait(Phase::Sending, busySeconds() * 1000);
        }
    }

    // Waits until the printer has acknowledged every byte, so that closing drops nothing and a
    // broken connection is reported, not taken for a success. The time allowed runs from the
    // last progress.
    void drain()
    {
        const SocketDrain drain = link_.drain();
        if (drain.state == SocketDrain::State::Broken) {
            fail(QStringLiteral("the connection to the printer broke: %1").arg(systemError(drain.error)));
            return;
        }
        if (drain.state == SocketDrain::State::Reset) {
            fail(QStringLiteral("the printer reset the connection"));
            return;
        }
        // A printer that still holds the data back has not taken it: it may be off line with every
        // byte unprinted in its buffer. The send is done once it says XON, or once it answered a
        // question asked after the data, which it could answer only after working through it.
        const bool worked = !link_.held() || reader_.answersTaken() > answersBeforeData_;
        if (drain.state == SocketDrain::State::Taken && worked) {
            close();
            return;
        }
        if (drain.state == SocketDrain::State::Taken && phase_ == Phase::Draining && unacknowledged_ == 0 &&
            clock_.elapsed() - drainSince_ >= busySeconds() * 1000) {
            fail(QStringLiteral("the printer held the data back (XOFF) for %1 seconds after taking %2; it did not say "
                                "it could take more (XON)")
                     .arg(busySeconds())
                     .arg(plural(sessionBytes_, "byte", "bytes")));
            return;
        }
        const int unacknowledged = drain.left;
        if (phase_ != Phase::Draining || unacknowledged != unacknowledged_) {
            unacknowledged_ = unacknowledged;
            drainSince_ = clock_.elapsed();
        } else if (clock_.elapsed() - drainSince_ >= busySeconds() * 1000) {
            fail(QStringLiteral("the printer did not take the last %1 bytes within %2 seconds")
                     .arg(unacknowledged)
                     .arg(busySeconds()));
            return;
        }
        wait(Phase::Draining, DrainPollMs);
    }

    // The printer has every byte: the end of the stream is said (half-close) and the closing wait
    // is spent watching the connection, so that a printer that resets it then fails the send.
    // With --fast the wait ends as soon as the printer has closed its side too.
    void close()
    {
        link_.finishSending();
        wait(Phase::Closing, ClosingWaitMs);
        if (link_.peerClosed() && send_.fast)
            closed();
        else
            readable();
    }

    void closed()
    {
        if (const int error = link_.closingError()) {
            fail(QStringLiteral("the connection to the printer broke as it closed: %1").arg(systemError(error)));
            return;
        }
        dropConnection(false);
        const int after = send_.fast ? 0 : current()->afterMs;
        wait(Phase::After, after);
    }

    void fail(const QString& why)
    {
        if (done_)
            return;
        QString text = why;
        if (!lanErrors_.isEmpty())
            text += QStringLiteral(" (%1)").arg(lanErrors_.join(QStringLiteral("; ")));
        if (const PreparedSend::Session* session = current())
            text.prepend(session->failurePrefix);
        finish({SendOutcome::Status::Failed, text});
    }

    void finish(SendOutcome outcome)
    {
        if (done_)
            return;
        done_ = true;
        ok_ = outcome.status == SendOutcome::Status::Ok;
        if (timer_)
            killTimer(timer_);
        timer_ = 0;
        phase_ = Phase::Idle;
        if (lookup_ >= 0)
            QHostInfo::abortHostLookup(lookup_);
        // The printer took what it acknowledged; the rest is dropped with the connection.
        const int left = unacknowledged();
        // After a failure or a stop nothing the system still holds may reach the printer later.
        dropSocket(!ok_);
        dropConnection(!ok_);
        outcome.bytes = sent_ - left;
        outcome.seconds = started_ ? double(clock_.elapsed()) / 1000.0 : 0;
        outcome.ended = QDateTime::currentDateTimeUtc();
        owner_.ended(index_, std::move(outcome));
    }

    void dropSocket(bool reset)
    {
        if (!socket_)
            return;
        socket_->disconnect(this);
        if (reset && socket_->socketDescriptor() >= 0)
            resetOnClose(int(socket_->socketDescriptor()));
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }

    void dropConnection(bool reset)
    {
        // Possibly from inside their own signals: gone once the event loop is back.
        for (QSocketNotifier* watch : {readWatch_, writeWatch_}) {
            if (watch) {
                watch->setEnabled(false);
                watch->deleteLater();
            }
        }
        readWatch_ = nullptr;
        writeWatch_ = nullptr;
        link_.drop(reset);
    }

    PacedSends& owner_;
    const size_t index_;
    const PreparedSend& send_;
    const Destination destination_;
    QHostAddress address_;
    QTcpSocket* socket_ = nullptr; // while the connection is being made
    AnswerReader reader_;
    LanConnection link_{reader_};
    QSocketNotifier* readWatch_ = nullptr;
    QSocketNotifier* writeWatch_ = nullptr;
    QElapsedTimer clock_;
    int timer_ = 0;
    int lookup_ = -1;
    Phase phase_ = Phase::Idle;
    size_t session_ = 0;
    size_t pause_ = 0;
    qint64 offset_ = 0;
    qint64 sessionBytes_ = 0;
    qint64 sent_ = 0;
    qint64 stalledAt_ = -1;
    int unacknowledged_ = 0;
    qint64 drainSince_ = 0;
    QStringList lanErrors_;
    RealTimeQuestionCounter inData_;
    size_t question_ = 0;
    int answerUnacknowledged_ = -1;
    qint64 answerSince_ = 0;
    QStringList heldKeys_;
    std::array<quint8, 3> readyStatus_{}; // answers to the questions before writing
    int readyAnswers_ = 0;
    int answersBeforeData_ = 0;   // answers the printer had given when the last data went out
    bool readyUntold_ = false;    // of this connection: a question before writing went unanswered
    bool stateUnknown_ = false;   // of the run: a printer was written to without word of its state
    PrinterStatusAnswers status_; // what the printer answered to the questions so far
    int blocks_ = 0;
    bool askedAgain_ = false;
    bool started_ = false;
    bool done_ = false;
    bool ok_ = false;
};

PacedSends::PacedSends(SharedPreparedSend send, std::vector<Destination> destinations, int sideBySide, QObject* parent)
    : QObject(parent)
    , send_(std::move(send))
    , outcomes_(destinations.size())
    , sideBySide_(std::clamp(sideBySide, 1, mostAtOnce()))
{
    // A printer that goes away must end its run with an error, not end the tool.
    std::signal(SIGPIPE, SIG_IGN);
    runs_.reserve(destinations.size());
    for (size_t i = 0; i < destinations.size(); ++i)
        runs_.push_back(std::make_unique<Run>(*this, i, *send_, std::move(destinations[i])));
}

PacedSends::~PacedSends() = default;

int PacedSends::mostAtOnce()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    const rlim_t usable = files.rlim_cur > rlim_t(FileReserve) ? files.rlim_cur - FileReserve : 1;
    return int(std::min<rlim_t>(usable, 1 << 20));
}

void PacedSends::start()
{
    startMore();
    QMetaObject::invokeMethod(this, &PacedSends::afterAnEnd, Qt::QueuedConnection);
}

void PacedSends::stop()
{
    if (stopping_)
        return;
    stopping_ = true;
    for (const auto& run : runs_)
        run->stop();
}

int PacedSends::progress(size_t i) const
{
    return runs_[i]->progress();
}

void PacedSends::startMore()
{
    while (!stopping_ && running_ < sideBySide_ && next_ < runs_.size()) {
        ++running_;
        runs_[next_++]->start();
    }
}

void PacedSends::ended(size_t index, SendOutcome outcome)
{
    if (outcome.status != SendOutcome::Status::Ok)
        ++failed_;
    outcomes_[index] = std::move(outcome);
    ++ended_;
    if (index < next_)
        --running_;
    Q_EMIT runEnded(index);
    // Started from the event loop, not from inside the run that just ended.
    QMetaObject::invokeMethod(this, &PacedSends::afterAnEnd, Qt::QueuedConnection);
}

void PacedSends::afterAnEnd()
{
    startMore();
    if (isFinished() && !finishedSent_) {
        finishedSent_ = true;
        Q_EMIT finished();
    }
}
