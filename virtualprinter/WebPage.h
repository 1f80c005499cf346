#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTimer;
class VirtualPrinterServer;
struct ConnectionReport;
struct PrintedReceipt;
struct PrinterEvent;

// The web page of the virtual printers of this process: each printer with its receipts, newest
// first, each with the report lines that made it (receipts of earlier runs found in its folder have
// none), its NV memory drawn and its state; new receipts
// reach open pages as server-sent events (/events). A caller adds the printers, then start()s it.
//
// It only reads: GET and HEAD, anything else 405. Nothing in a request names a file: receipts are
// looked up by name in the map of the receipts this process wrote, NV images are drawn from
// memory, the page comes from the program's resources. A path with "." or ".." segments, a
// backslash or an encoded slash is refused as a whole (400). It listens on a loopback address
// unless allowed otherwise, and serves at most maxEventStreams() event streams; a page more gets
// a page that says so (503).
class WebPage final : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr int DefaultMaxEventStreams = 16;
    // Receipts each printer keeps on the page; older ones stay in its folder.
    static constexpr int MaxReceiptsShown = 500;
    // Bytes an event stream may leave unread before it is closed, so a stalled page costs no memory.
    static constexpr qint64 MaxStreamBacklog = 1024 * 1024;
    static constexpr int KeepAliveSeconds = 15;

    explicit WebPage(QObject* parent = nullptr);
    ~WebPage() override;

    // Each printer once, before or after start(); it must outlive the page or be destroyed first.
    void addPrinter(VirtualPrinterServer* printer);
    void setMaxEventStreams(int most) { maxStreams_ = std::max(0, most); }
    int maxEventStreams() const { return maxStreams_; }
    int eventStreams() const { return int(streams_.size()); }

    // Listens on address:port (0: any free port). An address other than a loopback one is refused
    // unless allowRemote.
    bool start(const QHostAddress& address, quint16 port, bool allowRemote, QString* error = nullptr);
    QHostAddress address() const;
    quint16 port() const;
    // "http://127.0.0.1:8080/"
    QString url() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct ShownReceipt
    {
        QString path;
        QSize size;
        bool cut = true;
        int connection = 0; // 0: printed in an earlier run
        QList<PrinterEvent> lines;
        qint64 linesLeftOut = 0;
    };
    struct Printer
    {
        QPointer<VirtualPrinterServer> server;
        std::map<QString, ShownReceipt> receipts; // by file name
        std::deque<QString> order;                // oldest first
        std::map<int, qsizetype> linesShown;      // per open connection: lines handed out with receipts
        QList<PrinterEvent> lastLines;            // the last connection's lines after its last receipt
        QString lastConnection;                   // what it was, in words
        QString commandSet;                       // the image commands seen last, in words
        qint64 printed = 0;                       // receipts since start, shown or not, and those of earlier runs shown
    };
    struct Stream
    {
        QPointer<QTcpSocket> socket;
    };

    void showEarlierReceipts(Printer& printer);
    void printed(quint16 port, const PrintedReceipt& receipt);
    void finished(quint16 port, const ConnectionReport& report);
    void broadcast(const QByteArray& event, const QByteArray& json);
    void keepAlive();
    bool openStream(const QHttpServerRequest& request, QTcpSocket* socket, bool head);
    void dropStream(QTcpSocket* socket);

    QByteArray printerList() const;
    QByteArray printerDetail(quint16 port, const Printer& printer) const;

    std::map<quint16, Printer> printers_;
    std::vector<quint16> listed_; // in the order they were added
    std::vector<Stream> streams_;
    int maxStreams_ = DefaultMaxEventStreams;
    QTcpServer* listener_ = nullptr;
    QTimer* keepAlive_ = nullptr;
};

// "ADDRESS:PORT" as --web takes it; an address that is not loopback is refused unless allowRemote.
bool ParseWebAddress(const QString& text, bool allowRemote, QHostAddress* address, quint16* port,
                     QString* error = nullptr);

// The state of a printer as the page shows it: name and value, in order.
QList<QPair<QString, QString>> PrinterStateLines(const VirtualPrinterServer& printer);
