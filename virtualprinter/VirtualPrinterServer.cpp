#include "virtualprinter/VirtualPrinterServer.h"

#include "virtualprinter/VirtualPrinterDetail.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using VirtualPrinterDetail::byteCount;

struct VirtualPrinterServer::Connection
{
    QTcpSocket* socket = nullptr;
    std::unique_ptr<VirtualPrinter> printer;
    ConnectionReport report;
    qint64 lastActivity = 0;   // on the server's clock, ms
    qsizetype linesShown = 0;  // report lines already handed out with a receipt
    qint64 linesLeftOut = 0;   // and lines left out of the report by then
    bool feeding = false;      // the printer is reading; the connection must outlive it
    bool endWanted = false;    // ended while feeding: ended from the event loop instead
    qint64 answersDropped = 0; // bytes of answers the sender left unread past the bound
};

QString ConnectionReport::text() const
{
    QString out = QStringLiteral("connection %1 from %2, %3 %4\n")
                      .arg(number)
                      .arg(peer)
                      .arg(bytes)
                      .arg(bytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    out += report.text();
    for (const QString& path : receipts)
        out += QStringLiteral("receipt %1\n").arg(path);
    for (const QString& problem : problems)
        out += QStringLiteral("problem: %1\n").arg(problem);
    return out;
}

VirtualPrinterServer::VirtualPrinterServer(VirtualPrinterOptions options, NvStore::Now now, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , nv_(std::make_unique<NvStore>(std::move(now)))
    , idleCheck_(new QTimer(this))
{
    clock_.start();
    connect(idleCheck_, &QTimer::timeout, this, &VirtualPrinterServer::closeIdle);
    setIdleTimeout(DefaultIdleTimeoutSeconds);
}

void VirtualPrinterServer::setIdleTimeout(int seconds)
{
    idleTimeoutSeconds_ = std::max(seconds, 0);
    // Looked at a few times per timeout: a connection is closed at most a quarter late.
    idleCheck_->setInterval(std::clamp(idleTimeoutSeconds_ * 250, 50, 1000));
    watchIdle();
}

// The check runs only while a connection is open: a range of thousands of printers that wait for
// senders does not wake up for nothing.
void VirtualPrinterServer::watchIdle()
{
    const bool wanted = idleTimeoutSeconds_ > 0 && !connections_.empty();
    if (wanted && !idleCheck_->isActive())
        idleCheck_->start();
    else if (!wanted)
        idleCheck_->stop();
}

void VirtualPrinterServer::closeIdle()
{
    const qint64 now = clock_.elapsed();
    std::vector<QTcpSocket*> idle;
    for (const auto& [socket, connection] : connections_) {
        if (now - connection->lastActivity >= qint64(idleTimeoutSeconds_) * 1000)
            idle.push_back(socket);
    }
    for (QTcpSocket* socket : idle) {
        const auto it = connections_.find(socket);
        if (it == connections_.end())
            continue;
        it->second->report.problems.append(
            QStringLiteral("closed after %1 %2 without data")
                .arg(idleTimeoutSeconds_)
                .arg(idleTimeoutSeconds_ == 1 ? QStringLiteral("second") : QStringLiteral("seconds")));
        end(socket);
    }
}

VirtualPrinterServer::~VirtualPrinterServer()
{
    // Sockets are children of the server object; nothing is reported any more.
    for (auto& [socket, connection] : connections_) {
        socket->disconnect();
        socket->abort();
    }
}

bool VirtualPrinterServer::start(const QString& outFolder, const QHostAddress& address, quint16 port, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (server_)
        return fail(QStringLiteral("the virtual printer is running already"));
    auto receipts = std::make_unique<ReceiptFolder>(outFolder);
    QString why;
    if (!receipts->open(&why))
        return fail(why);
    if (!nv_->open(ReceiptFolder::nvFolder(outFolder), &why))
        return fail(why);
    auto* server = new QTcpServer(this);
    // Connections that come all at once wait in the system's queue until they are taken; a short
    // queue would turn them away for seconds.
    server->setListenBacklogSize(MaxConnections);
    if (!server->listen(address, port)) {
        const QString text = QStringLiteral("cannot listen on %1 port %2: %3")
                                 .arg(address.toString())
                                 .arg(port)
                                 .arg(server->errorString());
        delete server;
        return fail(text);
    }
    receipts_ = std::move(receipts);
    server_ = server;
    port_ = server_->serverPort();
    connect(server_, &QTcpServer::newConnection, this, &VirtualPrinterServer::accept);
    return true;
}

void VirtualPrinterServer::stop()
{
    if (server_)
        server_->close();
    std::vector<QTcpSocket*> open;
    for (const auto& entry : connections_)
        open.push_back(entry.first);
    for (QTcpSocket* socket : open)
        end(socket);
}

bool VirtualPrinterServer::isListening() const
{
    return server_ && server_->isListening();
}

QHostAddress VirtualPrinterServer::address() const
{
    return server_ ? server_->serverAddress() : QHostAddress();
}

QString VirtualPrinterServer::nvDamage() const
{
    return nv_->damage();
}

QString VirtualPrinterServer::folder() const
{
    return receipts_ ? receipts_->path() : QString();
}

void VirtualPrinterServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const int number = ++accepted_;
        const QString peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        if (int(connections_.size()) >= MaxConnections) {
            ConnectionReport refused;
            refused.number = number;
            refused.peer = peer;
            refused.problems.append(QStringLiteral("refused: %1 connections are open already, the most served at once")
                                        .arg(MaxConnections));
            socket->abort();
            socket->deleteLater();
            Q_EMIT connectionFinished(refused);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->report.number = number;
        connection->report.peer = peer;
        connection->lastActivity = clock_.elapsed();
        connection->printer = std::make_unique<VirtualPrinter>(*nv_, options_);
        ConnectionReport* report = &connection->report;
        Connection* self = connection.get();
        connection->printer->setReceiptSink([this, report, self](Receipt&& receipt) {
            QString why;
            const QString path = receipts_->write(receipt, &why);
            if (path.isEmpty()) {
                report->problems.append(QStringLiteral("a receipt could not be written: %1").arg(why));
                return;
            }
            report->receipts.append(path);
            Q_EMIT receiptWritten(path);
            // The cut is reported before the receipt is handed out, so its line is among these.
            const VirtualPrinterReport& lines = self->printer->report();
            PrintedReceipt printed{path, receipt.image.size(), receipt.cut, report->number, {}, 0};
            printed.lines = lines.events.mid(std::min(self->linesShown, lines.events.size()));
            printed.linesLeftOut = lines.eventsLeftOut - self->linesLeftOut;
            self->linesShown = lines.events.size();
            self->linesLeftOut = lines.eventsLeftOut;
            Q_EMIT receiptPrinted(printed);
        });
        // Answers go back on the same connection, as a printer's do. They are only queued here:
        // the event loop writes them, so a sender that has gone cannot end the connection while
        // its printer is still reading. A printer sends without waiting for the host; answers a
        // sender leaves unread past the bound are lost, as they would be on the wire.
        connection->printer->setAnswerSink([socket, self](const QByteArray& answer) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (socket->bytesToWrite() + answer.size() > MaxUnreadAnswers) {
                self->answersDropped += answer.size();
                return;
            }
            socket->write(answer);
        });
        // Qt stops taking bytes from the system once this many wait unread; they are read at once.
        socket->setReadBufferSize(ReadPiece);
        connections_.emplace(socket, std::move(connection));
        watchIdle();
        // The socket is the context: a queued call for a socket already let go of never runs.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(
            socket, &QTcpSocket::disconnected, socket, [this, socket] { end(socket); }, Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError code) {
            const auto it = connections_.find(socket);
            if (it != connections_.end() && code != QAbstractSocket::RemoteHostClosedError)
                it->second->report.problems.append(QStringLiteral("connection error: %1").arg(socket->errorString()));
        });
        self->printer->hostConnected();
        // Bytes may have come with the connection itself.
        readFrom(socket);
        if (socket->state() != QAbstractSocket::ConnectedState)
            endLater(socket);
    }
}

void VirtualPrinterServer::endLater(QTcpSocket* socket)
{
    QMetaObject::invokeMethod(
        socket, [this, socket] { end(socket); }, Qt::QueuedConnection);
}

void VirtualPrinterServer::setCondition(VirtualPrinterOptions::Condition condition)
{
    options_.condition = condition;
    std::vector<QTcpSocket*> open;
    for (const auto& entry : connections_)
        open.push_back(entry.first);
    for (QTcpSocket* socket : open) {
        const auto it = connections_.find(socket);
        if (it == connections_.end())
            continue;
        Connection& connection = *it->second;
        connection.feeding = true;
        connection.printer->setCondition(condition);
        connection.feeding = false;
        if (connection.endWanted)
            endLater(socket);
    }
}

void VirtualPrinterServer::readFrom(QTcpSocket* socket)
{
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    Connection& connection = *it->second;
    if (connection.feeding)
        return; // a signal from inside the printer's own reading: the loop below goes on
    connection.feeding = true;
    while (socket->bytesAvailable() > 0 && !connection.endWanted) {
        const QByteArray piece = socket->read(ReadPiece);
        if (piece.isEmpty())
            break;
        bytesReceived_ += piece.size();
        connection.report.bytes += piece.size();
        connection.lastActivity = clock_.elapsed();
        connection.printer->feed(piece);
    }
    connection.feeding = false;
    if (connection.endWanted)
        endLater(socket);
}

// Ends a connection: its printer finishes and its report goes out. Never while its printer is
// reading (a receipt handed out or a signal may lead here): that connection ends from the event
// loop once the reading is done.
void VirtualPrinterServer::end(QTcpSocket* socket)
{
    {
        const auto it = connections_.find(socket);
        if (it == connections_.end())
            return;
        if (it->second->feeding) {
            it->second->endWanted = true;
            return;
        }
        it->second->endWanted = false;
    }
    readFrom(socket);
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    if (it->second->endWanted)
        return; // ended again from inside that reading; endLater comes back
    std::unique_ptr<Connection> connection = std::move(it->second);
    connections_.erase(it);
    watchIdle();
    socket->disconnect();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    socket->deleteLater();
    connection->printer->finish();
    connection->report.report = connection->printer->report();
    if (connection->answersDropped > 0)
        connection->report.problems.append(
            QStringLiteral("%1 of answers dropped: the sender left more than %2 unread")
                .arg(byteCount(connection->answersDropped), byteCount(MaxUnreadAnswers)));
    Q_EMIT connectionFinished(connection->report);
}

bool ParseListenAddress(const QString& text, QHostAddress* address, quint16* port, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return fail(QStringLiteral("\"%1\" is not ADDRESS:PORT").arg(text));
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);
    bool numeric = false;
    const uint portValue = portText.toUInt(&numeric);
    if (!numeric || portValue > 65535 || portText.isEmpty() || !portText.front().isDigit())
        return fail(QStringLiteral("\"%1\" is no port from 0 to 65535").arg(portText));
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress parsed;
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        parsed = QHostAddress(QHostAddress::LocalHost);
    else if (!parsed.setAddress(host))
        return fail(QStringLiteral("\"%1\" is no IP address").arg(host));
    *address = parsed;
    *port = quint16(portValue);
    return true;
}

bool ParseListenRange(const QString& text, QHostAddress* address, quint16* first, quint16* last, QString* error)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const qsizetype dash = text.indexOf(QLatin1Char('-'), colon + 1);
    if (colon <= 0 || dash < 0) {
        if (!ParseListenAddress(text, address, first, error))
            return false;
        *last = *first;
        return true;
    }
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString from = text.mid(colon + 1, dash - colon - 1);
    const QString to = text.mid(dash + 1);
    quint16 low = 0;
    if (!ParseListenAddress(text.left(colon + 1) + from, address, &low, error))
        return false;
    bool numeric = false;
    const uint high = to.toUInt(&numeric);
    if (!numeric || to.isEmpty() || !to.front().isDigit() || high > 65535)
        return fail(QStringLiteral("\"%1\" is no port from 1 to 65535").arg(to));
    if (low == 0 || high < low)
        return fail(QStringLiteral("\"%1-%2\": give the first and the last port, from 1 to 65535, the first not above "
                                   "the last")
                        .arg(from, to));
    if (int(high - low) + 1 > MaxPrinters)
        return fail(QStringLiteral("\"%1-%2\" are %3 ports; at most %4 printers at once")
                        .arg(from, to)
                        .arg(high - low + 1)
                        .arg(MaxPrinters));
    *first = low;
    *last = quint16(high);
    return true;
}
