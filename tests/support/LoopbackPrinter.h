#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class QTcpServer;

// A printer on 127.0.0.1 for tests: a QTcpServer on a thread of its own, so that it keeps reading
// while the code under test blocks. Keeps the bytes of every connection apart, in order.
class LoopbackPrinter final
{
public:
    struct Options
    {
        // Reads at most this many bytes each readRound, with a small receive buffer: a printer
        // slower than the sender.
        qint64 bytesPerRound = 0; // 0: reads everything as it comes
        std::chrono::milliseconds readRound{5};
        // Closes a connection once it has read this many bytes (0: never).
        qint64 closeAfter = 0;
        // Accepts connections but never reads from them.
        bool neverRead = false;

        // Printers that misbehave, served on plain sockets so that what they read is exact.
        enum class Behaviour {
            Normal,
            ReadThenClose,   // reads `limit` bytes, then closes (a reset when more came in)
            StopReading,     // reads `limit` bytes, then nothing more, until the sender goes
            ReadSlowly,      // bytesPerRound each readRound, to the end
            ResetWhenClosed, // reads to the end; when the sender closes, resets the connection
            TalkBack,        // reads to the end while it sends talkBackBytes back
            Answering,       // reads to the end and answers as `answers` and `realTimeInData` say
        };
        Behaviour behaviour = Behaviour::Normal;
        // The misbehaving printers: listens on a port of at most four digits (1024 to 9999), which
        // the Interface dialog's send port box can hold, instead of one the system picks.
        bool typablePort = false;
        qint64 limit = 0;
        qint64 talkBackBytes = 0;
        int receiveBuffer = 0; // the misbehaving printers' receive buffer; 0: the system's

        // Answering: a conversation in order. Once `question` has come (after the last one
        // answered), `reply` goes back, byte for byte: automatic status, XON/XOFF or garbage
        // around or inside an answer are written into it. bytesPerRound slows the reading.
        struct Reply
        {
            QByteArray question;
            QByteArray reply;
        };
        QList<Reply> answers;
        // Sent as soon as a connection is accepted (automatic status of a printer that has it on).
        QByteArray greeting;
        // Sent laterAfter the greeting (an XON once the printer can take data again).
        QByteArray later;
        std::chrono::milliseconds laterAfter{0};
        // Answers every 10 04 n (n 1 to 4) wherever it stands, as it reads it, with this byte;
        // 0: real-time questions are not answered.
        char realTimeAnswer = 0;
    };

    LoopbackPrinter() : LoopbackPrinter(Options{}) {}
    explicit LoopbackPrinter(const Options& options);
    ~LoopbackPrinter();

    quint16 port() const { return port_; }

    int connectionCount() const;
    QList<QByteArray> connections() const;
    // Everything received on all connections, in order of connection.
    QByteArray received() const;
    // Waits (real time) until at least `bytes` arrived in all or `timeout` passed.
    bool waitForBytes(qint64 bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until every connection has been closed by its client.
    bool waitForClosed(int connections, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Answering: the bytes the last connection had received when `later` was sent; -1 before.
    qint64 receivedBeforeLater() const { return receivedBeforeLater_; }

    // Answering printers that say XOFF amid their answers and never XON: with the first of three
    // real-time status answers (DLE EOT 1, 2, 4), or with their key code list (holding key 01) after
    // one remaining-capacity answer.
    static QList<Options::Reply> statusWithXoff();
    static QList<Options::Reply> keyListWithXoff();

    // A port where nothing listens; typable: of at most four digits.
    static quint16 closedPort(bool typable = false);

private:
    void append(int connection, const QByteArray& bytes);
    void closed();
    int newConnection();
    void startPlain();
    void acceptPlain();
    void servePlain(int fd, int index);
    void serveAnswering(int fd, int index);
    // Binds fd on 127.0.0.1: port 0 lets the system choose; typable tries free ports of four digits.
    static bool bindLoopback(int fd, bool typable);

    Options options_;
    QThread thread_;
    QTcpServer* server_ = nullptr; // lives on thread_
    quint16 port_ = 0;
    mutable QMutex mutex_;
    mutable QWaitCondition changed_;
    QList<QByteArray> connections_;
    int closed_ = 0;

    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> receivedBeforeLater_{-1};
    std::thread acceptor_;
    std::vector<std::thread> servers_; // under mutex_
};
