#include "virtualprinter/WebPage.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"
#include "virtualprinter/VirtualPrinterServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

// Resources of a static library are registered by hand, outside any namespace.
static void initWebResources()
{
    Q_INIT_RESOURCE(web);
}

namespace {

using Status = QHttpServerResponder::StatusCode;

struct Reply
{
    Status status = Status::Ok;
    QByteArray type;
    QByteArray body;
    QByteArray disposition; // Content-Disposition, when the body is best saved
};

Reply problem(Status status, const QString& title, const QString& text)
{
    return {status, "text/html; charset=utf-8", WebPageHtml(title, text), {}};
}

// The headers every answer carries: the page loads nothing but its own pieces and runs no script
// but its own, and each connection carries one request, so that every request passes the gate.
void commonHeaders(QHttpServerResponder& responder)
{
    responder.writeHeader("Cache-Control", "no-cache");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
    responder.writeHeader("Connection", "close");
}

void send(QHttpServerResponder& responder, bool head, const Reply& reply)
{
    responder.writeStatusLine(reply.status);
    responder.writeHeader("Content-Type", reply.type);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    commonHeaders(responder);
    if (reply.status == Status::MethodNotAllowed)
        responder.writeHeader("Allow", "GET, HEAD");
    if (!reply.disposition.isEmpty())
        responder.writeHeader("Content-Disposition", reply.disposition);
    responder.writeBody(head ? QByteArray() : reply.body);
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage blackOnWhite(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    return image;
}

QImage drawn(const BitImage& nv)
{
    QImage image = blackOnWhite(nv.width, nv.height);
    for (int x = 0; x < nv.width; ++x)
        for (int y = 0; y < nv.height; ++y)
            if (nv.dot(x, y))
                image.setPixel(x, y, 1);
    return image;
}

QImage drawn(const NvGraphic& graphic)
{
    QImage image = blackOnWhite(graphic.width, graphic.height);
    for (int y = 0; y < graphic.height; ++y)
        for (int x = 0; x < graphic.width; ++x)
            if (graphic.dot(x, y))
                image.setPixel(x, y, 1);
    return image;
}

QString kindName(PrinterEvent::Kind kind)
{
    switch (kind) {
    case PrinterEvent::Kind::Done:
        return QStringLiteral("done");
    case PrinterEvent::Kind::NotUnderstood:
        return QStringLiteral("not-understood");
    case PrinterEvent::Kind::Refused:
        return QStringLiteral("refused");
    case PrinterEvent::Kind::Warning:
        return QStringLiteral("warning");
    case PrinterEvent::Kind::CutShort:
        return QStringLiteral("cut-short");
    }
    return {};
}

// A path as an answer may show it: never longer than a line.
QString shownPath(const QString& path)
{
    return path.size() > 80 ? path.left(80) + QStringLiteral("…") : path;
}

QJsonArray linesJson(const QList<PrinterEvent>& lines)
{
    QJsonArray out;
    for (const PrinterEvent& line : lines)
        out.append(QJsonObject{{QStringLiteral("kind"), kindName(line.kind)},
                               {QStringLiteral("offset"), double(line.offset)},
                               {QStringLiteral("length"), double(line.length)},
                               {QStringLiteral("text"), line.text}});
    return out;
}

// Keeps the first `most` lines, none longer than maxText characters; how many were dropped.
qint64 bound(QList<PrinterEvent>& lines, int most, int maxText)
{
    const qint64 dropped = std::max<qint64>(0, lines.size() - most);
    if (dropped > 0)
        lines.resize(most);
    for (PrinterEvent& line : lines)
        if (line.text.size() > maxText)
            line.text = line.text.left(maxText - 1) + QStringLiteral("…");
    return dropped;
}

template <typename Shown> QJsonObject receiptJson(const QString& name, const Shown& shown)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("width"), shown.size.width()},
                       {QStringLiteral("height"), shown.size.height()},
                       {QStringLiteral("cut"), shown.cut},
                       {QStringLiteral("connection"), shown.connection},
                       {QStringLiteral("linesLeftOut"), double(shown.linesLeftOut)},
                       {QStringLiteral("lines"), linesJson(shown.lines)}};
}

// A key of two bytes as it can stand in a URL, and as people read it.
QString keyText(const QByteArray& key)
{
    QString shown;
    for (const char c : key)
        shown += c >= 0x20 && c < 0x7f ? QString(QChar(c)) : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QChar(u'0'));
    return shown;
}

// A port as it stands in a path: digits only, 1 to 65535.
std::optional<quint16> portOf(const QString& text)
{
    if (text.isEmpty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const uint port = text.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

QString answersName(VirtualPrinterOptions::Answers answers)
{
    switch (answers) {
    case VirtualPrinterOptions::Answers::Normal:
        return QStringLiteral("as a printer answers");
    case VirtualPrinterOptions::Answers::Never:
        return QStringLiteral("never (answers are lost)");
    case VirtualPrinterOptions::Answers::Garbage:
        return QStringLiteral("with bytes that are no answers");
    }
    return {};
}

QString plural(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Which of the two sets of image commands the newest of these lines used, by the command names the
// report gives them; empty when they used neither.
QString commandSetOf(const QList<PrinterEvent>& lines)
{
    static const char* const bitImage[] = {"FS q", "FS p", "GS * ", "GS / "};
    static const char* const graphics[] = {"GS ( L", "GS 8 L", "GS v 0"};
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        for (const char* name : bitImage)
            if (line->text.startsWith(QLatin1String(name)))
                return QStringLiteral("bit image commands (FS q, FS p, GS *, GS /): %1")
                    .arg(line->text.section(u':', 0, 0));
        for (const char* name : graphics)
            if (line->text.startsWith(QLatin1String(name)))
                return QStringLiteral("graphics commands (GS ( L, GS 8 L, GS v 0): %1")
                    .arg(line->text.section(u':', 0, 0));
    }
    return {};
}

} // namespace

QList<QPair<QString, QString>> PrinterStateLines(const VirtualPrinterServer& printer)
{
    const VirtualPrinterOptions& options = printer.options();
    const NvStore& nv = printer.nv();
    QList<QPair<QString, QString>> lines;
    lines.append(
        {QStringLiteral("Paper"),
         QStringLiteral("present, %1 dots wide (the virtual printer never runs out)").arg(options.paperWidth)});
    lines.append({QStringLiteral("Answers"), answersName(options.answers)});
    lines.append(
        {QStringLiteral("Connections"),
         QStringLiteral("%1 open, %2 since start").arg(printer.openConnections()).arg(printer.connectionsAccepted())});
    lines.append({QStringLiteral("Bytes received"), QString::number(printer.bytesReceived())});
    lines.append({QStringLiteral("NV bit images"), QStringLiteral("%1, %2 of %3 bytes")
                                                       .arg(plural(nv.images().size(), "image", "images"))
                                                       .arg(nv.dataBytes())
                                                       .arg(options.nvCapacity)});
    lines.append({QStringLiteral("NV graphics"), QStringLiteral("%1, %2 of %3 bytes")
                                                     .arg(plural(qint64(nv.graphics().size()), "image", "images"))
                                                     .arg(nv.graphicsBytes())
                                                     .arg(options.nvGraphicsCapacity)});
    lines.append(
        {QStringLiteral("NV writes"),
         QStringLiteral("%1 in the last 24 hours, %2 in all").arg(nv.writesInLastDay()).arg(nv.totalWrites())});
    if (!nv.damage().isEmpty())
        lines.append({QStringLiteral("NV memory at start"), nv.damage()});
    return lines;
}

bool ParseWebAddress(const QString& text, bool allowRemote, QHostAddress* address, quint16* port, QString* error)
{
    if (!ParseListenAddress(text, address, port, error))
        return false;
    if (!allowRemote && !address->isLoopback()) {
        if (error)
            *error = QStringLiteral("%1 is not a loopback address: the page would be open to other computers; give "
                                    "127.0.0.1 or ::1, or add --web-allow-remote")
                         .arg(address->toString());
        return false;
    }
    return true;
}

bool ValidWebHostName(const QString& name)
{
    if (name.startsWith(u'[') && name.endsWith(u']'))
        return QHostAddress(name.mid(1, name.size() - 2)).protocol() == QAbstractSocket::IPv6Protocol;
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{"
                                                        "0,62}))*\\.?$"));
    return name.size() <= 253 && host.match(name).hasMatch();
}

WebPage::WebPage(QObject* parent)
    : QAbstractHttpServer(parent), gate_(new WebPageGate(this)), keepAlive_(new QTimer(this))
{
    initWebResources();
    connect(keepAlive_, &QTimer::timeout, this, &WebPage::keepAlive);
    keepAlive_->start(KeepAliveSeconds * 1000);
}

WebPage::~WebPage()
{
    for (const Stream& stream : streams_)
        if (stream.socket)
            stream.socket->disconnect(this);
}

void WebPage::addPrinter(VirtualPrinterServer* printer)
{
    const quint16 port = printer->port();
    if (printers_.count(port) == 0)
        listed_.push_back(port);
    Printer& shown = printers_[port];
    shown.server = printer;
    showEarlierReceipts(shown);
    receiptsChanged(port);
    connect(printer, &VirtualPrinterServer::receiptPrinted, this,
            [this, port](const PrintedReceipt& receipt) { printed(port, receipt); });
    connect(printer, &VirtualPrinterServer::connectionFinished, this,
            [this, port](const ConnectionReport& report) { finished(port, report); });
}

void WebPage::showEarlierReceipts(Printer& printer)
{
    // Receipts of earlier runs, by their number: the newest ones the page keeps. Only plain files
    // the printer named as it names receipts; their report lines went to the earlier run's log.
    static const QRegularExpression named(QStringLiteral("^receipt-(\\d+)(-unfinished)?\\.png$"));
    std::vector<std::pair<qint64, QFileInfo>> found;
    const QFileInfoList files =
        QDir(printer.server->folder()).entryInfoList({QStringLiteral("receipt-*.png")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        const QRegularExpressionMatch match = named.match(file.fileName());
        if (match.hasMatch())
            found.emplace_back(match.captured(1).toLongLong(), file);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (found.size() > size_t(MaxReceiptsShown))
        found.erase(found.begin(), found.end() - MaxReceiptsShown);
    for (const auto& [number, file] : found) {
        const QString name = file.fileName();
        ShownReceipt shown{file.absoluteFilePath(),
                           QImageReader(file.absoluteFilePath()).size(),
                           !name.contains(u"-unfinished"),
                           0,
                           {},
                           0};
        if (!shown.size.isValid())
            continue;
        keep(printer, name, std::move(shown));
        ++printer.printed;
    }
}

bool WebPage::start(const QHostAddress& address, quint16 port, bool allowRemote, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (listening_)
        return fail(QStringLiteral("the web page is served already"));
    if (!allowRemote && !address.isLoopback())
        return fail(QStringLiteral("%1 is not a loopback address: the page would be open to other computers")
                        .arg(address.toString()));
    if (!gate_->listen(address, port))
        return fail(QStringLiteral("cannot serve the web page on %1 port %2: %3")
                        .arg(address.toString())
                        .arg(port)
                        .arg(gate_->errorString()));
    listening_ = true;
    // The Host values served: the address listened on (unless it is every address, which no
    // browser should be sent to), the loopback names, and those the user named.
    const quint16 listened = gate_->serverPort();
    QStringList names;
    const QHostAddress bound = gate_->serverAddress();
    if (bound != QHostAddress::AnyIPv4 && bound != QHostAddress::AnyIPv6 && bound != QHostAddress::Any)
        names << (bound.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(bound.toString())
                                                                    : bound.toString());
    names << QStringLiteral("localhost") << QStringLiteral("127.0.0.1") << QStringLiteral("[::1]");
    for (const QString& name : names_)
        names << name;
    QStringList hosts;
    for (const QString& name : names) {
        const QString host = name.toLower() + u':' + QString::number(listened);
        if (!hosts.contains(host))
            hosts << host;
        if (listened == 80 && !hosts.contains(name.toLower()))
            hosts << name.toLower();
    }
    gate_->setAllowedHosts(hosts);
    bind(gate_);
    return true;
}

QHostAddress WebPage::address() const
{
    return listening_ ? gate_->serverAddress() : QHostAddress();
}

quint16 WebPage::port() const
{
    return listening_ ? gate_->serverPort() : 0;
}

QString WebPage::url() const
{
    const QHostAddress host = address();
    QString name = host.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host.toString())
                                                                    : host.toString();
    if (host == QHostAddress::AnyIPv4 || host == QHostAddress::Any)
        name = names_.isEmpty() ? QStringLiteral("127.0.0.1") : names_.front();
    else if (host == QHostAddress::AnyIPv6)
        name = names_.isEmpty() ? QStringLiteral("[::1]") : names_.front();
    return QStringLiteral("http://%1:%2/").arg(name).arg(port());
}

void WebPage::keep(Printer& printer, const QString& name, ShownReceipt shown)
{
    // A line is kept short, and a receipt keeps its first lines only: the rest are counted.
    shown.linesLeftOut += bound(shown.lines, MaxLinesPerReceipt, MaxLineText);
    shown.seq = printer.nextSeq++;
    const auto old = printer.receipts.find(name);
    if (old != printer.receipts.end()) {
        printer.linesKept -= old->second.lines.size();
        printer.order.erase(std::find(printer.order.begin(), printer.order.end(), name));
    }
    printer.linesKept += shown.lines.size();
    printer.order.push_back(name);
    printer.receipts[name] = std::move(shown);
    while (printer.order.size() > size_t(MaxReceiptsShown)) {
        printer.linesKept -= printer.receipts.at(printer.order.front()).lines.size();
        printer.receipts.erase(printer.order.front());
        printer.order.pop_front();
    }
    // Over the printer's bound, the oldest receipts give up their lines first.
    for (auto it = printer.order.begin(); printer.linesKept > MaxLinesPerPrinter && it != printer.order.end(); ++it) {
        ShownReceipt& oldest = printer.receipts.at(*it);
        printer.linesKept -= oldest.lines.size();
        oldest.linesLeftOut += oldest.lines.size();
        oldest.lines.clear();
        oldest.lines.squeeze();
    }
}

void WebPage::printed(quint16 port, const PrintedReceipt& receipt)
{
    Printer& printer = printers_[port];
    const QString name = QFileInfo(receipt.path).fileName();
    ++printer.printed;
    printer.linesShown[receipt.connection] += receipt.lines.size();
    if (const QString set = commandSetOf(receipt.lines); !set.isEmpty())
        printer.commandSet = set;
    keep(
        printer, name,
        ShownReceipt{receipt.path, receipt.size, receipt.cut, receipt.connection, receipt.lines, receipt.linesLeftOut});
    if (streams_.empty())
        return;
    QJsonObject event{{QStringLiteral("port"), port},
                      {QStringLiteral("printed"), double(printer.printed)},
                      {QStringLiteral("receipt"), receiptJson(name, printer.receipts.at(name))}};
    broadcast("receipt", QJsonDocument(event).toJson(QJsonDocument::Compact));
}

void WebPage::finished(quint16 port, const ConnectionReport& report)
{
    Printer& printer = printers_[port];
    const auto shown = printer.linesShown.find(report.number);
    const qsizetype skip = shown == printer.linesShown.end() ? 0 : shown->second;
    if (shown != printer.linesShown.end())
        printer.linesShown.erase(shown);
    printer.lastLines = report.report.events.mid(std::min(skip, report.report.events.size()));
    printer.lastLinesLeftOut = bound(printer.lastLines, MaxLinesPerReceipt, MaxLineText);
    if (const QString set = commandSetOf(report.report.events); !set.isEmpty())
        printer.commandSet = set;
    printer.lastConnection = QStringLiteral("connection %1 from %2: %3, %4, %5, %6 not understood")
                                 .arg(report.number)
                                 .arg(report.peer)
                                 .arg(plural(report.bytes, "byte", "bytes"))
                                 .arg(plural(report.receipts.size(), "receipt", "receipts"))
                                 .arg(plural(report.report.answers, "answer", "answers"))
                                 .arg(plural(report.report.unknownBytes, "byte", "bytes"));
    for (const QString& problem : report.problems)
        printer.lastConnection += QStringLiteral("; ") + problem;
    if (streams_.empty())
        return;
    broadcast("printer", QJsonDocument(QJsonObject{{QStringLiteral("port"), port}}).toJson(QJsonDocument::Compact));
}

void WebPage::broadcast(const QByteArray& event, const QByteArray& json)
{
    const QByteArray message = event.isEmpty() ? QByteArray(":\n\n") : "event: " + event + "\ndata: " + json + "\n\n";
    std::vector<QTcpSocket*> stalled;
    for (const Stream& stream : streams_) {
        if (!stream.socket)
            continue;
        stream.socket->write(message);
        if (stream.socket->bytesToWrite() > MaxStreamBacklog)
            stalled.push_back(stream.socket);
    }
    for (QTcpSocket* socket : stalled) {
        dropStream(socket);
        socket->abort();
    }
}

void WebPage::keepAlive()
{
    // A comment line: pages ignore it, and a connection whose page is gone shows itself.
    broadcast({}, {});
}

void WebPage::dropStream(QTcpSocket* socket)
{
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                  [socket](const Stream& s) { return !s.socket || s.socket == socket; }),
                   streams_.end());
}

bool WebPage::openStream(const QHttpServerRequest& request, QTcpSocket* socket, bool head)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    dropStream(nullptr);
    if (head || maxStreams_ == 0) {
        send(responder, head,
             head ? Reply{Status::Ok, "text/event-stream", {}, {}}
                  : problem(Status::ServiceUnavailable, QStringLiteral("Not kept up to date"),
                            QStringLiteral("This virtual printer keeps no page up to date.")));
        socket->disconnectFromHost();
        return true;
    }
    if (int(streams_.size()) >= maxStreams_) {
        // The newest page is kept up to date: it takes the place of the oldest stream of the client
        // that holds the most, so that no one client can hold them all. That page is told why.
        std::map<QString, int> held;
        for (const Stream& stream : streams_)
            ++held[stream.peer.toString()];
        const auto most = std::max_element(held.begin(), held.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        const auto oldest = std::find_if(streams_.begin(), streams_.end(),
                                         [&](const Stream& stream) { return stream.peer.toString() == most->first; });
        QTcpSocket* evicted = oldest->socket;
        streams_.erase(oldest);
        if (evicted) {
            evicted->write("event: replaced\ndata: " + QByteArray::number(maxStreams_) + "\n\n");
            evicted->disconnectFromHost();
        }
    }
    responder.writeStatusLine(Status::Ok);
    responder.writeHeader("Content-Type", "text/event-stream");
    commonHeaders(responder);
    responder.writeBody(QByteArray("retry: 3000\n\n"));
    gate_->keepOpen(socket);
    streams_.push_back({socket, socket->peerAddress()});
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropStream(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { dropStream(socket); });
    return true;
}

bool WebPage::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QHttpServerRequest::Method method = request.method();
    const bool head = method == QHttpServerRequest::Method::Head;
    auto reply = [&](const Reply& r) {
        {
            QHttpServerResponder responder = makeResponder(request, socket);
            send(responder, head, r);
        }
        socket->disconnectFromHost();
        return true;
    };
    if (method != QHttpServerRequest::Method::Get && !head)
        return reply(problem(Status::MethodNotAllowed, QStringLiteral("Not allowed"),
                             QStringLiteral("This page only reads: GET and HEAD.")));

    // Names are checked as they came, before anything is decoded: an encoded slash or a dot
    // segment is never a name of ours, and refusing it whole leaves nothing to interpret.
    const QString raw = request.url().path(QUrl::FullyEncoded);
    const QString path = request.url().path(QUrl::FullyDecoded);
    const QStringList parts = path.split(u'/');
    const bool dots =
        std::any_of(parts.begin(), parts.end(), [](const QString& part) { return part == u"." || part == u".."; });
    if (raw.contains(QStringLiteral("%2f"), Qt::CaseInsensitive) ||
        raw.contains(QStringLiteral("%5c"), Qt::CaseInsensitive) || path.contains(u'\\') || path.contains(QChar(0)) ||
        dots || !path.startsWith(u'/'))
        return reply(problem(Status::BadRequest, QStringLiteral("Bad request"),
                             QStringLiteral("Paths with \".\" or \"..\" parts, backslashes or encoded slashes are "
                                            "not taken.")));

    const auto notFound = [&] {
        return reply(problem(Status::NotFound, QStringLiteral("Not found"),
                             QStringLiteral("There is nothing under %1 on this page.").arg(shownPath(path))));
    };
    if (path == u"/events")
        return openStream(request, socket, head);
    if (path == u"/" || path == u"/index.html" || path == u"/page.js" || path == u"/page.css") {
        const QString name = path == u"/" ? QStringLiteral("/index.html") : path;
        QFile file(QStringLiteral(":/web") + name);
        if (!file.open(QIODevice::ReadOnly))
            return notFound();
        const QByteArray type = name.endsWith(u".js")    ? "text/javascript; charset=utf-8"
                                : name.endsWith(u".css") ? "text/css; charset=utf-8"
                                                         : "text/html; charset=utf-8";
        return reply({Status::Ok, type, file.readAll(), {}});
    }
    if (path == u"/api/printers")
        return reply({Status::Ok, "application/json", printerList(), {}});

    // /api/printers/PORT, /printers/PORT/receipts/NAME, /printers/PORT/nv/images/N.png,
    // /printers/PORT/nv/graphics/HEX.png
    const bool api = parts.size() == 4 && parts[1] == u"api" && parts[2] == u"printers";
    const bool files = parts.size() >= 5 && parts[1] == u"printers";
    if (!api && !files)
        return notFound();
    const std::optional<quint16> port = portOf(api ? parts[3] : parts[2]);
    const auto found = port ? printers_.find(*port) : printers_.end();
    if (found == printers_.end() || !found->second.server)
        return notFound();
    const Printer& printer = found->second;
    if (api) {
        // ?before=SEQ: the receipts older than that one, a page of them.
        const QString before = request.query().queryItemValue(QStringLiteral("before"));
        const std::optional<qint64> from =
            before.isEmpty() ? std::optional<qint64>(0)
            : before.size() <= 12 && before.toLongLong() > 0 &&
                    std::all_of(before.begin(), before.end(), [](QChar c) { return c.isDigit(); })
                ? std::optional<qint64>(before.toLongLong())
                : std::nullopt;
        if (!from)
            return reply(problem(Status::BadRequest, QStringLiteral("Bad request"),
                                 QStringLiteral("?before= takes the number of a receipt on the page.")));
        return reply({Status::Ok, "application/json", printerDetail(*port, printer, *from), {}});
    }

    if (parts.size() == 5 && parts[3] == u"receipts") {
        const auto receipt = printer.receipts.find(parts[4]);
        if (receipt == printer.receipts.end())
            return notFound();
        QFile file(receipt->second.path);
        if (!file.open(QIODevice::ReadOnly))
            return reply(problem(Status::NotFound, QStringLiteral("Gone"),
                                 QStringLiteral("%1 is no longer in the printer's folder.").arg(parts[4])));
        return reply({Status::Ok, "image/png", file.readAll(),
                      QStringLiteral("inline; filename=\"%1\"").arg(parts[4]).toUtf8()});
    }
    if (parts.size() == 6 && parts[3] == u"nv" && parts[5].endsWith(u".png")) {
        const QString id = parts[5].chopped(4);
        const NvStore& nv = printer.server->nv();
        if (parts[4] == u"images") {
            const std::optional<quint16> number = portOf(id);
            if (!number || *number > nv.images().size())
                return notFound();
            return reply({Status::Ok, "image/png", png(drawn(nv.images()[*number - 1])), {}});
        }
        if (parts[4] == u"graphics" && id.size() == 4 &&
            std::all_of(id.begin(), id.end(), [](QChar c) { return isxdigit(c.toLatin1()); })) {
            const auto graphic = nv.graphics().find(QByteArray::fromHex(id.toLatin1()));
            if (graphic == nv.graphics().end())
                return notFound();
            return reply({Status::Ok, "image/png", png(drawn(graphic->second)), {}});
        }
    }
    return notFound();
}

void WebPage::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        send(responder, false, problem(Status::NotFound, QStringLiteral("Not found"), QStringLiteral("Nothing here.")));
    }
    socket->disconnectFromHost();
}

QByteArray WebPage::printerList() const
{
    QJsonArray list;
    for (const quint16 port : listed_) {
        const Printer& printer = printers_.at(port);
        if (!printer.server)
            continue;
        list.append(QJsonObject{{QStringLiteral("port"), port},
                                {QStringLiteral("printed"), double(printer.printed)},
                                {QStringLiteral("newest"), printer.order.empty() ? QString() : printer.order.back()}});
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("address"), printers_.empty() || !printers_.begin()->second.server
                                                           ? QString()
                                                           : printers_.begin()->second.server->address().toString()},
                           {QStringLiteral("maxStreams"), maxStreams_},
                           {QStringLiteral("printers"), list}})
        .toJson(QJsonDocument::Compact);
}

QByteArray WebPage::printerDetail(quint16 port, const Printer& printer, qint64 before) const
{
    const VirtualPrinterServer& server = *printer.server;
    QJsonArray state;
    for (const auto& [name, value] : PrinterStateLines(server))
        state.append(QJsonArray{name, value});
    state.append(QJsonArray{QStringLiteral("Image commands seen last"),
                            printer.commandSet.isEmpty() ? QStringLiteral("none yet") : printer.commandSet});
    if (!printer.lastConnection.isEmpty())
        state.append(QJsonArray{QStringLiteral("Last connection"), printer.lastConnection});

    const NvStore& nv = server.nv();
    QJsonArray images;
    for (qsizetype i = 0; i < nv.images().size(); ++i) {
        const BitImage& image = nv.images()[i];
        images.append(QJsonObject{{QStringLiteral("number"), int(i + 1)},
                                  {QStringLiteral("width"), image.width},
                                  {QStringLiteral("height"), image.height},
                                  {QStringLiteral("bytes"), int(image.columns.size())}});
    }
    QJsonArray graphics;
    for (const auto& [key, graphic] : nv.graphics())
        graphics.append(QJsonObject{{QStringLiteral("key"), keyText(key)},
                                    {QStringLiteral("id"), QString::fromLatin1(key.toHex())},
                                    {QStringLiteral("width"), graphic.width},
                                    {QStringLiteral("height"), graphic.height},
                                    {QStringLiteral("bytes"), int(graphic.rows.size())}});

    QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("port"), port},
                                                {QStringLiteral("printed"), double(printer.printed)},
                                                {QStringLiteral("state"), state},
                                                {QStringLiteral("lastLines"), linesJson(printer.lastLines)},
                                                {QStringLiteral("lastLinesLeftOut"), double(printer.lastLinesLeftOut)},
                                                {QStringLiteral("receiptsKept"), double(printer.order.size())},
                                                // NV pictures change with each write; their addresses carry
                                                // the count.
                                                {QStringLiteral("nvWrites"), double(nv.totalWrites())},
                                                {QStringLiteral("nvImages"), images},
                                                {QStringLiteral("nvGraphics"), graphics}})
                          .toJson(QJsonDocument::Compact);
    // The receipts, the bulk of it, as made for the last reader while they have not changed.
    const ReceiptsPage& page = receiptsPage(port, printer, before);
    json.chop(1);
    // Where the next page begins: ?before=older; 0 when this is the last.
    json += ",\"older\":" + QByteArray::number(page.older) + ",\"receipts\":" + page.json + '}';
    return json;
}

const WebPage::ReceiptsPage& WebPage::receiptsPage(quint16 port, const Printer& printer, qint64 before) const
{
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->port == port && it->before == before) {
            pages_.splice(pages_.begin(), pages_, it);
            return pages_.front();
        }
    }
    // Newest first, a page at a time: those before the receipt numbered `before` (0: the newest).
    QJsonArray receipts;
    qint64 last = 0;
    qint64 older = 0;
    for (auto name = printer.order.rbegin(); name != printer.order.rend(); ++name) {
        const ShownReceipt& shown = printer.receipts.at(*name);
        if (before > 0 && shown.seq >= before)
            continue;
        if (receipts.size() == ReceiptsPerPage) {
            older = last;
            break;
        }
        QJsonObject one = receiptJson(*name, shown);
        one.insert(QStringLiteral("seq"), double(shown.seq));
        receipts.append(one);
        last = shown.seq;
    }
    pages_.push_front({port, before, QJsonDocument(receipts).toJson(QJsonDocument::Compact), older});
    if (pages_.size() > size_t(PagesKept))
        pages_.pop_back();
    return pages_.front();
}

void WebPage::receiptsChanged(quint16 port)
{
    pages_.remove_if([port](const ReceiptsPage& page) { return page.port == port; });
}
