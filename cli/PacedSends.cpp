#include "cli/PacedSends.h"

#include "printer/link/OutputChannel.h"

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
#include <cstring>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The channel's own waits around a connection, left out with --fast.
constexpr int BeforeConnectMs = 500;
constexpr int ClosingWaitMs = 1000;
// How long a printer may take to accept the connection: the channel's 50 rounds of 100 ms.
constexpr int ConnectMs = 5000;
// Bytes handed to the system at a time.
constexpr qint64 WritePiece = 64 * 1024;
constexpr int DrainPollMs = 5;
// Open files kept for everything but the runs: the tool's own files, a port lane, Qt.
constexpr int FileReserve = 64;

QString plural(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
        const QString text = session ? session->stoppedText : QStringLiteral("stopped after %1");
        finish({SendOutcome::Status::Stopped, text.arg(plural(sessionBytes_, "byte", "bytes"))});
    }

    int progress() const
    {
        const qint64 total = send_.totalBytes();
        if (done_ && ok_)
            return 1000;
        return total == 0 ? 0 : int(std::clamp<qint64>(sent_ * 1000 / total, 0, 1000));
    }

protected:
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
            fail(QStringLiteral("the printer took no data for %1 seconds").arg(busySeconds()));
            break;
        case Phase::Draining:
            drain();
            break;
        case Phase::Closing:
            closed();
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
    enum class Phase { Idle, BeforeConnect, Connecting, Sending, Pausing, Draining, Closing, After };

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
        if (!current()) {
            finish({SendOutcome::Status::Ok, send_.okDetail});
            return;
        }
        offset_ = 0;
        pause_ = 0;
        sessionBytes_ = 0;
        lanErrors_.clear();
        if (send_.fast)
            connectNow();
        else
            wait(Phase::BeforeConnect, BeforeConnectMs);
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

    // The connection is made; from here on the run works on the descriptor itself, so that what
    // the printer does (closing its side after reading everything, a reset) is seen as it is, and
    // no byte of the shared send is copied into a buffer of the run.
    void connected()
    {
        // Small blocks must not wait for earlier ones to be acknowledged: the pauses are timed from
        // the moment the bytes leave.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        fd_ = ::fcntl(int(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        dropSocket(false);
        if (fd_ < 0) {
            fail(QStringLiteral("the connection to the printer cannot be used: %1").arg(systemError(errno)));
            return;
        }
        peerClosed_ = false;
        readWatch_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
        writeWatch_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Write, this);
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

    // What the printer sends is read and dropped. Its closing its side is no failure by itself:
    // whether it took every byte is told by the acknowledgements, or by the reset that follows.
    void readable()
    {
        char piece[4096];
        while (fd_ >= 0 && !peerClosed_) {
            const ssize_t n = ::recv(fd_, piece, sizeof piece, MSG_DONTWAIT);
            if (n > 0)
                continue;
            if (n == 0) {
                peerClosed_ = true;
                readWatch_->setEnabled(false);
                if (phase_ == Phase::Closing && send_.fast)
                    closed();
                return;
            }
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error != EAGAIN && error != EWOULDBLOCK)
                fail(QStringLiteral("the connection to the printer broke%1: %2")
                         .arg(phase_ == Phase::Closing ? QStringLiteral(" as it closed") : QString(),
                              systemError(error)));
            return;
        }
    }

    // Hands bytes to the system up to the next pause; the pause starts once they are on the
    // wire, as a single send waits for them before it sleeps.
    void pump()
    {
        const PreparedSend::Session& session = *current();
        const qint64 size = session.bytes.size();
        for (;;) {
            const bool pauseDue = pause_ < session.pauses.size() && session.pauses[pause_].at <= offset_;
            const qint64 limit = pause_ < session.pauses.size() ? std::min(session.pauses[pause_].at, size) : size;
            if (offset_ < limit) {
                const qint64 piece = std::min(WritePiece, limit - offset_);
                const ssize_t n =
                    ::send(fd_, session.bytes.constData() + offset_, size_t(piece), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    offset_ += n;
                    sessionBytes_ += n;
                    sent_ += n;
                    continue;
                }
                const int error = n < 0 ? errno : EIO;
                if (error == EINTR)
                    continue;
                if (error == EAGAIN || error == EWOULDBLOCK) {
                    writeWatch_->setEnabled(true);
                    return stallWatch();
                }
                fail(QStringLiteral("the printer closed the connection: %1").arg(systemError(error)));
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
        const int fd = fd_;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
            fail(QStringLiteral("the connection to the printer broke: %1").arg(systemError(error)));
            return;
        }
        tcp_info info{};
        length = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_CLOSE) {
            fail(QStringLiteral("the printer reset the connection"));
            return;
        }
        int unacknowledged = 0;
        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) {
            close();
            return;
        }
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
        ::shutdown(fd_, SHUT_WR);
        wait(Phase::Closing, ClosingWaitMs);
        if (peerClosed_ && send_.fast)
            closed();
        else
            readable();
    }

    void closed()
    {
        if (fd_ >= 0) {
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
                fail(QStringLiteral("the connection to the printer broke as it closed: %1").arg(systemError(error)));
                return;
            }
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
        // After a failure or a stop nothing the system still holds may reach the printer later.
        dropSocket(!ok_);
        dropConnection(!ok_);
        outcome.bytes = sent_;
        outcome.seconds = started_ ? double(clock_.elapsed()) / 1000.0 : 0;
        outcome.ended = QDateTime::currentDateTimeUtc();
        owner_.ended(index_, std::move(outcome));
    }

    void dropSocket(bool reset)
    {
        if (!socket_)
            return;
        socket_->disconnect(this);
        if (reset && socket_->socketDescriptor() >= 0) {
            const linger now{1, 0};
            ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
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
        if (fd_ < 0)
            return;
        if (reset) {
            const linger now{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        ::close(fd_);
        fd_ = -1;
    }

    PacedSends& owner_;
    const size_t index_;
    const PreparedSend& send_;
    const Destination destination_;
    QHostAddress address_;
    QTcpSocket* socket_ = nullptr;
    int fd_ = -1; // the connection, once made
    QSocketNotifier* readWatch_ = nullptr;
    QSocketNotifier* writeWatch_ = nullptr;
    bool peerClosed_ = false;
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
