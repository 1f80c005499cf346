#pragma once

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"
#include "virtualprinter/VirtualPrinterOutput.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <map>
#include <memory>

class QTcpServer;
class QTimer;
class QTcpSocket;

// What one connection did, with the receipts it left.
struct ConnectionReport
{
    int number = 0;   // 1, 2, ... in the order the connections came
    QString peer;     // address:port of the sender
    qint64 bytes = 0; // received on the connection
    VirtualPrinterReport report;
    QStringList receipts; // files written, in order
    QStringList problems; // receipts that could not be written, connection errors, refusals

    QString text() const;
};
Q_DECLARE_METATYPE(ConnectionReport)

// One receipt as it was written, with the report lines of the stream since the receipt before it.
struct PrintedReceipt
{
    QString path;
    QSize size; // dots
    bool cut = true;
    int connection = 0;        // ConnectionReport::number
    QList<PrinterEvent> lines; // the lines that made it: commands, answers, bytes not understood
    qint64 linesLeftOut = 0;   // lines the report no longer kept (it is bounded)
};
Q_DECLARE_METATYPE(PrintedReceipt)

// The virtual printer as a TCP printer (port 9100 by default). Each connection is one stream with
// its own paper; all connections share the NV memory, which is kept under the output folder, so a
// batch sent on one connection prints on the next and after a restart. Connections are served side
// by side on the event loop; each holds at most ReadPiece unread bytes. A connection that brings
// nothing for the idle timeout is closed and reported, so that forgotten connections never use up
// the places of real senders. A connection ends only from the event loop, never while its printer
// reads: answers are queued on the socket, and a sender that resets mid-stream is ended after.
class VirtualPrinterServer final : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 9100;
    static constexpr int MaxConnections = 256;
    static constexpr qint64 ReadPiece = 64 * 1024;
    static constexpr int DefaultIdleTimeoutSeconds = 30;
    // Answers waiting for a sender that does not read them; past this they are dropped.
    static constexpr qint64 MaxUnreadAnswers = 64 * 1024;

    explicit VirtualPrinterServer(VirtualPrinterOptions options = {}, NvStore::Now now = {}, QObject* parent = nullptr);
    ~VirtualPrinterServer() override;

    // Opens the output folder and its NV memory, then listens. Port 0 takes any free port.
    bool start(const QString& outFolder, const QHostAddress& address = QHostAddress::LocalHost,
               quint16 port = DefaultPort, QString* error = nullptr);
    // Stops listening and ends the open connections as if their senders had closed them: their
    // unfinished receipts are written and their reports given.
    void stop();

    // Seconds a connection may bring nothing before it is closed; 0: never closed for that.
    void setIdleTimeout(int seconds);
    // The printer's sensors, for every open connection and the ones to come (automatic status
    // goes to those that asked for it).
    void setCondition(VirtualPrinterOptions::Condition condition);

    bool isListening() const;
    QHostAddress address() const;
    // The port it listens on (the one the system gave for port 0), kept once stopped: the reports of
    // the connections it ends then still name it.
    quint16 port() const { return port_; }
    int openConnections() const { return int(connections_.size()); }
    // Bytes read from all connections since start.
    qint64 bytesReceived() const { return bytesReceived_; }
    // A damaged NV file found when starting (moved aside); empty when all was well.
    QString nvDamage() const;
    // What the web page shows of the printer: its NV memory, options, folder and connections.
    const NvStore& nv() const { return *nv_; }
    const VirtualPrinterOptions& options() const { return options_; }
    QString folder() const;
    int connectionsAccepted() const { return accepted_; }

Q_SIGNALS:
    void receiptWritten(const QString& path);
    void receiptPrinted(const PrintedReceipt& receipt);
    void connectionFinished(const ConnectionReport& report);

private:
    struct Connection;

    void accept();
    void readFrom(QTcpSocket* socket);
    void end(QTcpSocket* socket);
    void endLater(QTcpSocket* socket);
    void closeIdle();
    void watchIdle();

    VirtualPrinterOptions options_;
    std::unique_ptr<NvStore> nv_;
    std::unique_ptr<ReceiptFolder> receipts_;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> connections_;
    int accepted_ = 0;
    qint64 bytesReceived_ = 0;
    int idleTimeoutSeconds_ = DefaultIdleTimeoutSeconds;
    QTimer* idleCheck_ = nullptr;
    QElapsedTimer clock_;
};

// "ADDRESS:PORT" as given to --listen: an IPv4 address, "localhost" or a bracketed IPv6 address,
// and a port from 0 to 65535 (0: any free port).
bool ParseListenAddress(const QString& text, QHostAddress* address, quint16* port, QString* error = nullptr);

// "ADDRESS:FIRST-LAST": a range of ports, one printer on each, 1 to 65535 and at most MaxPrinters of
// them; plain ADDRESS:PORT is a range of one (first == last, port 0 allowed there).
inline constexpr int MaxPrinters = 1000;
bool ParseListenRange(const QString& text, QHostAddress* address, quint16* first, quint16* last,
                      QString* error = nullptr);
