#include "virtualprinter/WebPageGate.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a refused connection may go on sending before it is closed: its bytes are read and
// dropped meanwhile, so that the answer reaches the client before the connection ends.
constexpr qint64 LingerMs = 2000;

bool allDigits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

QByteArray WebPageHtml(const QString& title, const QString& text)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
                          "</head>\n<body><h1>%1</h1>\n<p>%2</p></body></html>\n")
        .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
        .toUtf8();
}

WebPageGate::WebPageGate(QObject* parent) : QTcpServer(parent), sweeper_(new QTimer(this))
{
    clock_.start();
    connect(sweeper_, &QTimer::timeout, this, &WebPageGate::sweep);
    sweeper_->start(250);
}

WebPageGate::~WebPageGate()
{
    for (const auto& entry : visitors_)
        entry.first->disconnect(this);
}

int WebPageGate::fromClient(const QHostAddress& peer) const
{
    int count = 0;
    for (const auto& entry : visitors_)
        count += entry.second.peer.isEqual(peer) && entry.second.stage != Stage::Refused ? 1 : 0;
    return count;
}

void WebPageGate::keepOpen(QTcpSocket* socket)
{
    const auto it = visitors_.find(socket);
    if (it != visitors_.end())
        it->second.stage = Stage::Streaming;
}

void WebPageGate::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    // Qt takes no more from the system than this; a head that does not fit is refused.
    socket->setReadBufferSize(limits_.head + limits_.body);
    const QHostAddress peer = socket->peerAddress();
    int open = 0;
    for (const auto& entry : visitors_)
        open += entry.second.stage != Stage::Refused ? 1 : 0;
    const bool tooMany = open >= limits_.total;
    const bool tooManyHere = !tooMany && fromClient(peer) >= limits_.perClient;
    visitors_.emplace(socket, Visitor{peer, Stage::Reading, clock_.elapsed()});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    connect(socket, &QObject::destroyed, this, [this, socket] { visitors_.erase(socket); });
    if (tooMany || tooManyHere) {
        refuse(socket, 503, "Service Unavailable", QStringLiteral("Too many connections"),
               tooMany ? QStringLiteral("The virtual printer's page has %1 connections open already, the most it "
                                        "serves at once. Try again in a moment.")
                             .arg(limits_.total)
                       : QStringLiteral("Your computer has %1 connections to the virtual printer's page open "
                                        "already, the most one client gets. Close some and try again.")
                             .arg(limits_.perClient));
        return;
    }
    read(socket);
}

void WebPageGate::read(QTcpSocket* socket)
{
    const auto it = visitors_.find(socket);
    if (it == visitors_.end())
        return;
    if (it->second.stage == Stage::Refused) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    if (it->second.stage != Stage::Reading)
        return;
    const QByteArray wire = socket->peek(socket->bytesAvailable());

    const qsizetype lineEnd = wire.indexOf('\n');
    if ((lineEnd < 0 && wire.size() > limits_.requestLine) || lineEnd > limits_.requestLine)
        return refuse(socket, 414, "URI Too Long", QStringLiteral("Address too long"),
                      QStringLiteral("The request line is longer than %1 bytes, the most this page takes.")
                          .arg(limits_.requestLine));
    if (lineEnd < 0)
        return;
    // The head ends at the first empty line; lines may end in CR LF or LF alone.
    qsizetype headEnd = -1;
    for (qsizetype at = lineEnd; at >= 0 && headEnd < 0; at = wire.indexOf('\n', at + 1)) {
        if (wire.mid(at + 1, 1) == "\n")
            headEnd = at + 2;
        else if (wire.mid(at + 1, 2) == "\r\n")
            headEnd = at + 3;
    }
    if ((headEnd < 0 && wire.size() >= limits_.head) || headEnd > limits_.head)
        return refuse(socket, 431, "Request Header Fields Too Large", QStringLiteral("Request too large"),
                      QStringLiteral("The request's header lines are longer than %1 bytes, the most this page "
                                     "takes.")
                          .arg(limits_.head));
    if (headEnd < 0)
        return;

    const auto bad = [&](const QString& why) {
        refuse(socket, 400, "Bad Request", QStringLiteral("Bad request"), why);
    };
    const QList<QByteArray> requestLine = wire.left(lineEnd).trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[1].startsWith('/') ||
        (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0"))
        return bad(QStringLiteral("This is no HTTP/1.1 request line."));
    const bool http10 = requestLine[2] == "HTTP/1.0";
    QByteArray host;
    int hosts = 0;
    QByteArray length;
    bool chunked = false;
    for (const QByteArray& raw : wire.mid(lineEnd + 1, headEnd - lineEnd - 1).split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t')
            return bad(QStringLiteral("A header line is not NAME: VALUE."));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host") {
            host = value.toLower();
            ++hosts;
        } else if (name == "content-length") {
            if (!allDigits(value) || (!length.isEmpty() && length != value))
                return bad(QStringLiteral("The Content-Length is no number."));
            length = value;
        } else if (name == "transfer-encoding") {
            chunked = true;
        }
    }
    if (hosts > 1 || (hosts == 0 && !http10))
        return bad(QStringLiteral("A request names its Host once."));
    // A page of another name that resolves to this computer must not read it (DNS rebinding).
    if (hosts == 1 && !hosts_.isEmpty() && !hosts_.contains(QString::fromLatin1(host)))
        return refuse(socket, 421, "Misdirected Request", QStringLiteral("Not this page's address"),
                      QStringLiteral("This page is served under %1 only, not under the name this request gives; "
                                     "open it by one of those addresses.")
                          .arg(hosts_.join(QStringLiteral(", "))));
    if (chunked)
        return refuse(socket, 411, "Length Required", QStringLiteral("Length required"),
                      QStringLiteral("This page takes no request body of unknown length."));
    const qint64 body = length.isEmpty() ? 0 : (length.size() > 15 ? limits_.body + 1 : length.toLongLong());
    if (body > limits_.body)
        return refuse(socket, 413, "Content Too Large", QStringLiteral("Request too large"),
                      QStringLiteral("This page takes no request body over %1 bytes.").arg(limits_.body));
    if (wire.size() < headEnd + body)
        return;
    pass(socket);
}

void WebPageGate::refuse(QTcpSocket* socket, int status, const QByteArray& reason, const QString& title,
                         const QString& text)
{
    Visitor& visitor = visitors_.at(socket);
    visitor.stage = Stage::Refused;
    visitor.since = clock_.elapsed();
    const QByteArray body = WebPageHtml(title, text);
    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n"
        "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n";
    if (status == 503)
        answer += "Retry-After: 10\r\n";
    socket->write(answer + "\r\n" + body);
    socket->skip(socket->bytesAvailable());
    // The write side closes once the answer is out; the client's bytes are dropped until it closes
    // or the linger time ends, so that closing with unread bytes does not reset the answer away.
    connect(socket, &QTcpSocket::bytesWritten, this, [socket] {
        if (socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
}

void WebPageGate::pass(QTcpSocket* socket)
{
    Visitor& visitor = visitors_.at(socket);
    visitor.stage = Stage::Passed;
    visitor.since = clock_.elapsed();
    // From here on the HTTP server reads the socket and deletes it once it is closed.
    socket->disconnect(this);
    connect(socket, &QObject::destroyed, this, [this, socket] { visitors_.erase(socket); });
    addPendingConnection(socket);
    // The request is in the socket's buffer already: no new bytes will announce it.
    QMetaObject::invokeMethod(
        socket, [socket] { Q_EMIT socket->readyRead(); }, Qt::QueuedConnection);
}

void WebPageGate::sweep()
{
    const qint64 now = clock_.elapsed();
    std::vector<QTcpSocket*> late;
    std::vector<QTcpSocket*> done;
    for (auto& [socket, visitor] : visitors_) {
        const qint64 age = now - visitor.since;
        if (visitor.stage == Stage::Reading && age >= qint64(limits_.requestSeconds) * 1000)
            late.push_back(socket);
        else if ((visitor.stage == Stage::Passed && age >= qint64(limits_.answerSeconds) * 1000) ||
                 (visitor.stage == Stage::Refused && age >= LingerMs))
            done.push_back(socket);
    }
    for (QTcpSocket* socket : late)
        refuse(socket, 408, "Request Timeout", QStringLiteral("Too slow"),
               QStringLiteral("The request did not come whole within %1 seconds.").arg(limits_.requestSeconds));
    for (QTcpSocket* socket : done) {
        visitors_.at(socket).stage = Stage::Refused;
        visitors_.at(socket).since = std::numeric_limits<qint64>::max() / 2;
        socket->abort();
        socket->deleteLater();
    }
}
