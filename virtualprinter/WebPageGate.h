#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>

#include <map>

class QTcpSocket;
class QTimer;

// The door of the web page. Qt's HTTP server keeps whatever a client sends until a request is
// whole and never lets a connection go by itself, so this listening server stands in front of it:
// it takes each connection, reads the request's head (and a small body) from the socket's buffer
// without taking it, with hard limits on every part, checks the Host, and only then passes the
// connection on (addPendingConnection), the request still unread for Qt to parse. What it refuses
// gets a short page of its own and is closed; the socket's read buffer never holds more than the
// head and body limits together, so nothing a client sends makes the process grow.
//
// Each connection carries one request: the page closes it after its answer (Connection: close),
// so every request passes this door. A connection that has not brought its whole request within
// requestSeconds is closed, and one whose answer is not taken within answerSeconds too, unless
// keepOpen() made it an event stream. Connections are bounded per client address and in all;
// beyond that a client gets a page that says so.
class WebPageGate final : public QTcpServer
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 requestLine = 8 * 1024; // method, target and version: 414 beyond
        qint64 head = 16 * 1024;       // the request line and its header lines: 431 beyond
        qint64 body = 16 * 1024;       // 413 beyond; the page takes no body, but a small one is read
        int requestSeconds = 10;       // from the connection to the end of its request: 408 after
        int answerSeconds = 60;        // for the client to take its answer
        int perClient = 32;
        int total = 128;
    };

    explicit WebPageGate(QObject* parent = nullptr);
    ~WebPageGate() override;

    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }
    // The Host values served, as "name:port" in lower case (and "name" alone on port 80); every
    // other Host gets 421. Empty: any.
    void setAllowedHosts(const QStringList& hosts) { hosts_ = hosts; }
    const QStringList& allowedHosts() const { return hosts_; }

    // The connection stays open without an answer deadline: an event stream.
    void keepOpen(QTcpSocket* socket);
    // Connections open now, in all (refused ones still closing included).
    int openConnections() const { return int(visitors_.size()); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    enum class Stage { Reading, Passed, Streaming, Refused };
    struct Visitor
    {
        QHostAddress peer;
        Stage stage = Stage::Reading;
        qint64 since = 0; // on clock_, ms: the connection, or the refusal
    };

    void read(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, int status, const QByteArray& reason, const QString& title, const QString& text);
    void pass(QTcpSocket* socket);
    void sweep();
    int fromClient(const QHostAddress& peer) const;

    Limits limits_;
    QStringList hosts_;
    std::map<QTcpSocket*, Visitor> visitors_;
    QElapsedTimer clock_;
    QTimer* sweeper_ = nullptr;
};

// A small page of our own: a title and a line of text, both escaped.
QByteArray WebPageHtml(const QString& title, const QString& text);
