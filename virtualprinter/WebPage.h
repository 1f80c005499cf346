#pragma once

#include "virtualprinter/WebPageGate.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class VirtualPrinterServer;
struct ConnectionReport;
struct PrintedReceipt;
struct PrinterEvent;

// The web page of the virtual printers of this process: each printer with its receipts, newest
// first and a page of them at a time, each with the report lines that made it (receipts of earlier
// runs found in its folder have none), its NV memory drawn and its state; new receipts reach open
// pages as server-sent events (/events). A caller adds the printers, then start()s it.
//
// It only reads: GET and HEAD, anything else 405. Nothing in a request names a file: receipts are
// looked up by name in the map of the receipts this process wrote, NV images are drawn from
// memory, the page comes from the program's resources. A path with "." or ".." segments, a
// backslash or an encoded slash is refused as a whole (400). It listens on a loopback address
// unless allowed otherwise, and answers only requests whose Host is its own address, a loopback
// name or one the user allowed (421 otherwise), so that a page of another name that resolves here
// reads nothing. Every request passes a WebPageGate first, which bounds its size, its time and the
// connections; each connection carries one request. What it keeps is bounded too: receipts and
// report lines per printer, and event streams (beyond maxEventStreams() the newest page takes the
// place of the oldest stream of the client holding the most, whose page is told it is no longer
// kept up to date).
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
    // Report lines kept with one receipt (the first ones; the rest are counted), and with all the
    // receipts of one printer (the oldest receipts lose theirs first).
    static constexpr int MaxLinesPerReceipt = 100;
    static constexpr int MaxLinesPerPrinter = 10000;
    // Characters of one report line kept; a longer one ends in "…".
    static constexpr int MaxLineText = 240;
    // Receipts in one answer of /api/printers/PORT; ?before=SEQ gives the next ones.
    static constexpr int ReceiptsPerPage = 20;

    explicit WebPage(QObject* parent = nullptr);
    ~WebPage() override;

    // Each printer once, before or after start(); it must outlive the page or be destroyed first.
    void addPrinter(VirtualPrinterServer* printer);
    void setMaxEventStreams(int most) { maxStreams_ = std::max(0, most); }
    int maxEventStreams() const { return maxStreams_; }
    int eventStreams() const { return int(streams_.size()); }

    // Names other computers reach the page by (with allowRemote): their Host is served too.
    void setAllowedNames(const QStringList& names) { names_ = names; }
    // Listens on address:port (0: any free port). An address other than a loopback one is refused
    // unless allowRemote.
    bool start(const QHostAddress& address, quint16 port, bool allowRemote, QString* error = nullptr);
    QHostAddress address() const;
    quint16 port() const;
    // An address a browser can open: "http://127.0.0.1:8080/"; for a page on every address, the
    // first allowed name, else the loopback one.
    QString url() const;
    // The door every connection passes (its limits can be set before start()).
    WebPageGate& gate() { return *gate_; }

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
        qint64 seq = 0; // 1, 2, ... in the order the page took them
    };
    struct Printer
    {
        QPointer<VirtualPrinterServer> server;
        std::map<QString, ShownReceipt> receipts; // by file name
        std::deque<QString> order;                // oldest first
        std::map<int, qsizetype> linesShown;      // per open connection: lines handed out with receipts
        QList<PrinterEvent> lastLines;            // the last connection's lines after its last receipt
        qint64 lastLinesLeftOut = 0;
        qint64 linesKept = 0; // with all the receipts
        qint64 nextSeq = 1;
        QString lastConnection; // what it was, in words
        QString commandSet;     // the image commands seen last, in words
        qint64 printed = 0;     // receipts since start, shown or not, and those of earlier runs shown
    };
    struct Stream
    {
        QPointer<QTcpSocket> socket;
        QHostAddress peer;
    };

    void showEarlierReceipts(Printer& printer);
    void keep(Printer& printer, const QString& name, ShownReceipt shown);
    void printed(quint16 port, const PrintedReceipt& receipt);
    void finished(quint16 port, const ConnectionReport& report);
    void broadcast(const QByteArray& event, const QByteArray& json);
    void keepAlive();
    bool openStream(const QHttpServerRequest& request, QTcpSocket* socket, bool head);
    void dropStream(QTcpSocket* socket);

    QByteArray printerList() const;
    QByteArray printerDetail(quint16 port, const Printer& printer, qint64 before) const;

    // A page of a printer's receipts as JSON, kept until they change: every open page asks for the
    // newest ones, and making them again for each would hold up the printers.
    struct ReceiptsPage
    {
        quint16 port = 0;
        qint64 before = 0;
        QByteArray json;
        qint64 older = 0;
    };
    static constexpr int PagesKept = 8;
    const ReceiptsPage& receiptsPage(quint16 port, const Printer& printer, qint64 before) const;
    void receiptsChanged(quint16 port);
    mutable std::list<ReceiptsPage> pages_; // the last asked for first

    std::map<quint16, Printer> printers_;
    std::vector<quint16> listed_; // in the order they were added
    std::vector<Stream> streams_;
    int maxStreams_ = DefaultMaxEventStreams;
    WebPageGate* gate_ = nullptr;
    bool listening_ = false;
    QStringList names_;
    QTimer* keepAlive_ = nullptr;
};

// "ADDRESS:PORT" as --web takes it; an address that is not loopback is refused unless allowRemote.
bool ParseWebAddress(const QString& text, bool allowRemote, QHostAddress* address, quint16* port,
                     QString* error = nullptr);

// A name --web-host takes: a host name (letters, digits, "-", "."), an IPv4 address or a bracketed
// IPv6 address, without a port.
bool ValidWebHostName(const QString& name);

// The state of a printer as the page shows it: name and value, in order.
QList<QPair<QString, QString>> PrinterStateLines(const VirtualPrinterServer& printer);
