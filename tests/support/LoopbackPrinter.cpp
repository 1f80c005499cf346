#include "LoopbackPrinter.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

LoopbackPrinter::LoopbackPrinter(const Options& options) : options_(options)
{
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

quint16 LoopbackPrinter::closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
