#include "LoopbackPrinter.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackPrinter::LoopbackPrinter(const Options& options) : options_(options)
{
    if (options_.behaviour != Options::Behaviour::Normal) {
        startPlain();
        return;
    }
    thread_.start();
    server_ = new QTcpServer;
    server_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        server_,
        [this] {
            QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
                while (QTcpSocket* socket = server_->nextPendingConnection()) {
                    int index = 0;
                    {
                        QMutexLocker lock(&mutex_);
                        index = int(connections_.size());
                        connections_.append(QByteArray());
                    }
                    auto total = std::make_shared<qint64>(0);
                    auto readSome = [this, socket, index, total] {
                        if (options_.neverRead)
                            return;
                        const qint64 limit = options_.bytesPerRound > 0 ? options_.bytesPerRound : (1 << 20);
                        const QByteArray bytes = socket->read(limit);
                        if (bytes.isEmpty())
                            return;
                        *total += bytes.size();
                        append(index, bytes);
                        if (options_.closeAfter > 0 && *total >= options_.closeAfter)
                            socket->close();
                    };
                    if (options_.bytesPerRound > 0) {
                        socket->setReadBufferSize(options_.bytesPerRound);
                        // A printer's buffer: small next to the batch. Far smaller stalls loopback
                        // TCP on its zero-window probes, which no printer on a real network sees.
                        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 32768);
                        auto* timer = new QTimer(socket);
                        timer->setInterval(int(options_.readRound.count()));
                        QObject::connect(timer, &QTimer::timeout, socket, readSome);
                        timer->start();
                    } else {
                        QObject::connect(socket, &QTcpSocket::readyRead, socket, readSome);
                    }
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, readSome] {
                        if (!options_.neverRead && socket->isOpen()) {
                            while (socket->bytesAvailable() > 0)
                                readSome();
                        }
                        closed();
                        socket->deleteLater();
                    });
                    if (options_.neverRead) {
                        socket->setReadBufferSize(1);
                        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
                    }
                }
            });
            server_->listen(QHostAddress::LocalHost, 0);
            QMutexLocker lock(&mutex_);
            port_ = server_->serverPort();
            changed_.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&mutex_);
    while (port_ == 0)
        changed_.wait(&mutex_);
}

LoopbackPrinter::~LoopbackPrinter()
{
    if (listenFd_ >= 0) {
        stopping_ = true;
        acceptor_.join();
        std::vector<std::thread> servers;
        {
            QMutexLocker lock(&mutex_);
            servers.swap(servers_);
        }
        for (std::thread& server : servers)
            server.join();
        ::close(listenFd_);
        return;
    }
    QMetaObject::invokeMethod(
        server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void LoopbackPrinter::append(int connection, const QByteArray& bytes)
{
    QMutexLocker lock(&mutex_);
    connections_[connection] += bytes;
    changed_.wakeAll();
}

void LoopbackPrinter::closed()
{
    QMutexLocker lock(&mutex_);
    ++closed_;
    changed_.wakeAll();
}

int LoopbackPrinter::connectionCount() const
{
    QMutexLocker lock(&mutex_);
    return int(connections_.size());
}

QList<QByteArray> LoopbackPrinter::connections() const
{
    QMutexLocker lock(&mutex_);
    return connections_;
}

QByteArray LoopbackPrinter::received() const
{
    QMutexLocker lock(&mutex_);
    QByteArray all;
    for (const QByteArray& c : connections_)
        all += c;
    return all;
}

bool LoopbackPrinter::waitForBytes(qint64 bytes, std::chrono::milliseconds timeout) const
{
    QDeadlineTimer deadline(timeout);
    QMutexLocker lock(&mutex_);
    for (;;) {
        qint64 total = 0;
        for (const QByteArray& c : connections_)
            total += c.size();
        if (total >= bytes)
            return true;
        if (!changed_.wait(&mutex_, deadline))
            return false;
    }
}

bool LoopbackPrinter::waitForClosed(int connections, std::chrono::milliseconds timeout) const
{
    QDeadlineTimer deadline(timeout);
    QMutexLocker lock(&mutex_);
    while (closed_ < connections) {
        if (!changed_.wait(&mutex_, deadline))
            return false;
    }
    return true;
}

bool LoopbackPrinter::bindLoopback(int fd, bool typable)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!typable)
        return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Started from a point of this process, so that test runs side by side seldom try the same ports.
    constexpr int First = 1024;
    constexpr int Count = 9999 - First + 1;
    const int start = int(
        (quint64(::getpid()) * 7919 + quint64(std::chrono::steady_clock::now().time_since_epoch().count())) % Count);
    for (int i = 0; i < Count; ++i) {
        address.sin_port = htons(quint16(First + (start + i) % Count));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return true;
    }
    return false;
}

quint16 LoopbackPrinter::closedPort(bool typable)
{
    if (typable) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (!bindLoopback(fd, true) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("no free port of four digits");
        ::close(fd);
        return ntohs(address.sin_port);
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

int LoopbackPrinter::newConnection()
{
    QMutexLocker lock(&mutex_);
    connections_.append(QByteArray());
    changed_.wakeAll();
    return int(connections_.size()) - 1;
}

void LoopbackPrinter::startPlain()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (options_.receiveBuffer > 0)
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &options_.receiveBuffer, sizeof options_.receiveBuffer);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (!bindLoopback(listenFd_, options_.typablePort) || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("the loopback printer cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptPlain(); });
}

void LoopbackPrinter::acceptPlain()
{
    while (!stopping_) {
        pollfd listening{listenFd_, POLLIN, 0};
        if (::poll(&listening, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int index = newConnection();
        QMutexLocker lock(&mutex_);
        servers_.emplace_back([this, fd, index] { servePlain(fd, index); });
    }
}

void LoopbackPrinter::serveAnswering(int fd, int index)
{
    auto sendAll = [&](const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size() && !stopping_) {
            const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += n;
        }
    };
    sendAll(options_.greeting);
    const auto greeted = std::chrono::steady_clock::now();
    bool laterSent = options_.later.isEmpty();
    QByteArray got;
    qsizetype answeredTo = 0;
    qsizetype next = 0;
    int tail = 0; // of a real-time question: 1 after 10, 2 after 10 04
    char piece[16384];
    for (;;) {
        if (options_.bytesPerRound > 0)
            std::this_thread::sleep_for(options_.readRound);
        if (stopping_)
            break;
        if (!laterSent && std::chrono::steady_clock::now() - greeted >= options_.laterAfter) {
            laterSent = true;
            receivedBeforeLater_ = got.size();
            sendAll(options_.later);
        }
        pollfd one{fd, POLLIN, 0};
        if (::poll(&one, 1, laterSent ? 20 : 5) <= 0)
            continue;
        const qint64 most =
            options_.bytesPerRound > 0 ? std::min<qint64>(sizeof piece, options_.bytesPerRound) : qint64(sizeof piece);
        const ssize_t n = ::recv(fd, piece, size_t(most), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        const QByteArray bytes(piece, n);
        append(index, bytes);
        got += bytes;
        if (options_.realTimeAnswer != 0) {
            for (const char c : bytes) {
                const uchar b = uchar(c);
                if (tail == 2 && b >= 1 && b <= 4) {
                    sendAll(QByteArray(1, options_.realTimeAnswer));
                    tail = 0;
                } else {
                    tail = tail == 1 && b == 0x04 ? 2 : b == 0x10 ? 1 : 0;
                }
            }
        }
        while (next < options_.answers.size()) {
            const Options::Reply& reply = options_.answers[next];
            const qsizetype at = got.indexOf(reply.question, answeredTo);
            if (at < 0)
                break;
            answeredTo = at + reply.question.size();
            sendAll(reply.reply);
            ++next;
        }
    }
    ::close(fd);
    closed();
}

void LoopbackPrinter::servePlain(int fd, int index)
{
    using B = Options::Behaviour;
    if (options_.behaviour == B::Answering) {
        serveAnswering(fd, index);
        return;
    }
    char piece[16384];
    qint64 total = 0;
    qint64 sentBack = 0;
    bool reset = false;
    // Waits for the events asked for, a little at a time so that the end of the test is seen.
    auto wait = [&](short events) -> short {
        while (!stopping_) {
            pollfd one{fd, events, 0};
            if (::poll(&one, 1, 20) > 0)
                return one.revents;
        }
        return 0;
    };
    for (;;) {
        if (options_.behaviour == B::ReadThenClose || options_.behaviour == B::StopReading) {
            if (total >= options_.limit) {
                if (options_.behaviour == B::ReadThenClose)
                    break;
                // Takes nothing more: waits until the sender drops the connection.
                const short seen = wait(0);
                if (seen == 0 || (seen & (POLLHUP | POLLERR)))
                    break;
                continue;
            }
        }
        if (options_.behaviour == B::ReadSlowly) {
            std::this_thread::sleep_for(options_.readRound);
            if (stopping_)
                break;
        }
        short events = POLLIN;
        if (options_.behaviour == B::TalkBack && sentBack < options_.talkBackBytes)
            events |= POLLOUT;
        const short seen = options_.behaviour == B::ReadSlowly ? short(POLLIN) : wait(events);
        if (seen == 0)
            break;
        if (seen & POLLOUT) {
            static const QByteArray junk(16384, '\x12');
            const ssize_t n =
                ::send(fd, junk.constData(), size_t(std::min<qint64>(junk.size(), options_.talkBackBytes - sentBack)),
                       MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                sentBack += n;
        }
        if (!(seen & (POLLIN | POLLHUP | POLLERR)))
            continue;
        qint64 most = sizeof piece;
        if (options_.behaviour == B::ReadSlowly && options_.bytesPerRound > 0)
            most = std::min(most, options_.bytesPerRound);
        if (options_.behaviour == B::ReadThenClose || options_.behaviour == B::StopReading)
            most = std::min(most, options_.limit - total);
        const ssize_t n = ::recv(fd, piece, size_t(most), MSG_DONTWAIT);
        if (n > 0) {
            total += n;
            append(index, QByteArray(piece, n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The sender closed (or reset) the connection.
        reset = n == 0 && options_.behaviour == B::ResetWhenClosed;
        break;
    }
    if (reset) {
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(fd);
    closed();
}

QList<LoopbackPrinter::Options::Reply> LoopbackPrinter::statusWithXoff()
{
    return {{QByteArray::fromHex("100401"), QByteArray::fromHex("1213")},
            {QByteArray::fromHex("100402"), QByteArray::fromHex("12")},
            {QByteArray::fromHex("100404"), QByteArray::fromHex("12")}};
}

QList<LoopbackPrinter::Options::Reply> LoopbackPrinter::keyListWithXoff()
{
    return {{QByteArray::fromHex("1d284c02003033"), QByteArray::fromHex("3731343000")},
            {QByteArray::fromHex("1d284c040030404b43"), QByteArray::fromHex("377240303100") + "\x13"}};
}
