// The virtual printer's web page over real sockets, without a browser: requests written out by
// hand, answers read as they come off the wire.
#include "PrinterStreams.h"
#include "Sanitizer.h"
#include "TestWorkFolder.h"

#include "virtualprinter/VirtualPrinterServer.h"
#include "virtualprinter/WebPage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

struct HttpReply
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool complete = false;
};

// Parses what came so far; complete once the headers and Content-Length bytes of body are there.
HttpReply parse(const QByteArray& wire)
{
    HttpReply reply;
    const qsizetype end = wire.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = wire.left(end).split('\n');
    reply.status = lines.front().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    reply.body = wire.mid(end + 4);
    const qsizetype length = reply.headers.value("content-length", "-1").toLongLong();
    reply.complete = length < 0 || reply.body.size() >= length;
    return reply;
}

// One request on a connection of its own; the server runs on this thread's event loop.
HttpReply request(quint16 port, const QByteArray& method, const QByteArray& path, bool headOnly = false)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nContent-Length: 0\r\n\r\n");
    QByteArray wire;
    HttpReply reply;
    for (int i = 0; i < 500 && !reply.complete; ++i) {
        QTest::qWait(10);
        wire += socket.readAll();
        reply = parse(wire);
        // A HEAD answer announces a length but carries no body.
        if (headOnly && reply.status != 0)
            reply.complete = true;
    }
    if (headOnly) {
        QTest::qWait(100);
        reply.body = parse(wire + socket.readAll()).body;
    }
    return reply;
}

// What came back on a connection of its own, and whether the page closed it.
struct RawExchange
{
    HttpReply reply;
    bool closed = false;
};

// Writes head, then piece again and again up to `bytes` as fast as the page takes it, then tail,
// reading what comes meanwhile; with perSecond > 0, writes head a byte at a time at that pace. Stops
// once the page closed the connection, or after 15 s.
RawExchange exchange(quint16 port, const QByteArray& head, const QByteArray& piece = {}, qint64 bytes = 0,
                     const QByteArray& tail = {}, int perSecond = 0)
{
    RawExchange out;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return out;
    QByteArray wire;
    qint64 headSent = perSecond > 0 ? 0 : head.size();
    if (perSecond == 0)
        socket.write(head);
    qint64 sent = 0;
    bool tailSent = tail.isEmpty();
    QElapsedTimer clock;
    clock.start();
    qint64 nextByte = 0;
    while (clock.elapsed() < 15000 && socket.state() == QAbstractSocket::ConnectedState) {
        if (perSecond > 0 && headSent < head.size() && clock.elapsed() >= nextByte) {
            socket.write(head.mid(headSent++, 1));
            nextByte += 1000 / perSecond;
        } else if (sent < bytes && socket.bytesToWrite() < 256 * 1024) {
            const qint64 now = std::min<qint64>(piece.size(), bytes - sent);
            socket.write(piece.left(now));
            sent += now;
        } else if (sent >= bytes && !tailSent) {
            socket.write(tail);
            tailSent = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (sent >= bytes || perSecond > 0)
            QTest::qWait(1);
        wire += socket.readAll();
    }
    wire += socket.readAll();
    out.closed = socket.state() != QAbstractSocket::ConnectedState;
    out.reply = parse(wire);
    return out;
}

// This process's resident memory.
double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

QJsonObject json(const HttpReply& reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

// An event stream held open by hand; what it received so far.
struct EventStream
{
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;

    // from: the client's own loopback address, so that streams of several clients can be told apart.
    bool open(quint16 port, const QHostAddress& from = {})
    {
        if (!from.isNull() && !socket->bind(from))
            return false;
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(5000))
            return false;
        socket->write("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                      "\r\nAccept: text/event-stream\r\n\r\n");
        return true;
    }
    QByteArray take()
    {
        received += socket->readAll();
        return received;
    }
};

} // namespace

class TestWebPage final : public QObject
{
    Q_OBJECT

private:
    // Two printers, as a --listen range of two ports makes them, and their page.
    struct Fixture
    {
        TestWorkFolder folder;
        std::vector<std::unique_ptr<VirtualPrinterServer>> printers;
        WebPage page;

        bool start(int count = 2)
        {
            for (int i = 0; i < count; ++i) {
                auto printer = std::make_unique<VirtualPrinterServer>();
                if (!printer->start(folder.filePath(QString::number(i)), QHostAddress::LocalHost, 0))
                    return false;
                page.addPrinter(printer.get());
                printers.push_back(std::move(printer));
            }
            return page.start(QHostAddress::LocalHost, 0, false);
        }
        quint16 port(int printer) const { return printers[size_t(printer)]->port(); }

        // Sends the stream count times, each on a connection of its own, many at once, and waits
        // until the printer has reported them all.
        bool printMany(int printer, const QByteArray& stream, int count)
        {
            // Counted, not kept: a spy would hold every report, lines and all.
            int finished = 0;
            const QMetaObject::Connection counting =
                QObject::connect(printers[size_t(printer)].get(), &VirtualPrinterServer::connectionFinished,
                                 printers[size_t(printer)].get(), [&finished] { ++finished; });
            const auto counted = qScopeGuard([&] { QObject::disconnect(counting); });
            for (int done = 0; done < count;) {
                std::vector<std::unique_ptr<QTcpSocket>> batch;
                for (int i = 0; i < 50 && done < count; ++i, ++done) {
                    batch.push_back(std::make_unique<QTcpSocket>());
                    batch.back()->connectToHost(QHostAddress::LocalHost, port(printer));
                    if (!batch.back()->waitForConnected(5000))
                        return false;
                    batch.back()->write(stream);
                }
                for (auto& socket : batch) {
                    socket->waitForBytesWritten(5000);
                    socket->disconnectFromHost();
                }
                for (int wait = 0; wait < 3000 && finished < done; ++wait)
                    QTest::qWait(10);
            }
            return finished == count;
        }

        // Sends a stream on a connection of its own and waits until the printer has reported it.
        bool print(int printer, const QByteArray& stream)
        {
            QSignalSpy finished(printers[size_t(printer)].get(), &VirtualPrinterServer::connectionFinished);
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port(printer));
            if (!socket.waitForConnected(5000))
                return false;
            socket.write(stream);
            socket.flush();
            QTest::qWait(50);
            socket.disconnectFromHost();
            return finished.wait(5000) || finished.size() == 1;
        }
    };

    // "Hello\n", then ESC i: a receipt of one text line.
    static QByteArray hello() { return QByteArray("Hello\n") + bytes({0x1B, 0x69}); }

private Q_SLOTS:
    void receiptListNewestFirstWithTheirLines()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.print(0, hello()));
        // ESC @, text, a BEL that is no command, DLE EOT 1 (answered), GS V 0.
        QVERIFY(f.print(0, bytes({0x1B, 0x40}) + "Two\n" + bytes({0x07, 0x10, 0x04, 0x01, 0x1D, 0x56, 0x00})));
        QVERIFY(f.print(1, hello()));

        const HttpReply list = request(f.page.port(), "GET", "/api/printers");
        QCOMPARE(list.status, 200);
        QCOMPARE(list.headers.value("content-type"), QByteArray("application/json"));
        const QJsonArray printers = json(list).value("printers").toArray();
        QCOMPARE(printers.size(), 2);
        QCOMPARE(printers[0].toObject().value("port").toInt(), f.port(0));
        QCOMPARE(printers[0].toObject().value("printed").toInt(), 2);
        QCOMPARE(printers[1].toObject().value("port").toInt(), f.port(1));
        QCOMPARE(printers[1].toObject().value("printed").toInt(), 1);

        const HttpReply one = request(f.page.port(), "GET", "/api/printers/" + QByteArray::number(f.port(0)));
        QCOMPARE(one.status, 200);
        const QJsonArray receipts = json(one).value("receipts").toArray();
        QCOMPARE(receipts.size(), 2);
        const QJsonObject newest = receipts[0].toObject();
        QCOMPARE(newest.value("name").toString(), QStringLiteral("receipt-0002.png"));
        QCOMPARE(newest.value("width").toInt(), 576);
        QCOMPARE(receipts[1].toObject().value("name").toString(), QStringLiteral("receipt-0001.png"));

        // Its lines: each with the offset of its first byte in the stream.
        QStringList lines;
        for (const QJsonValue& line : newest.value("lines").toArray()) {
            const QJsonObject l = line.toObject();
            lines << QStringLiteral("%1 %2 %3")
                         .arg(l.value("offset").toInt())
                         .arg(l.value("kind").toString(), l.value("text").toString());
        }
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[0].startsWith(u"0 done ESC @"), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(u"2 done text"), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(u"6 not-understood 1 byte not understood: 07"), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith(u"7 done DLE EOT 1") && lines[3].contains(u"answered 12"), qPrintable(lines[3]));
        QVERIFY2(lines[4].startsWith(u"10 done GS V 0"), qPrintable(lines[4]));

        QCOMPARE(request(f.page.port(), "GET", "/api/printers/1").status, 404);
    }

    void pictureBytesAreTheFile()
    {
        Fixture f;
        QVERIFY(f.start(1));
        QVERIFY(f.print(0, hello()));
        QFile written(f.folder.filePath(QStringLiteral("0/receipt-0001.png")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray file = written.readAll();
        const QByteArray path = "/printers/" + QByteArray::number(f.port(0)) + "/receipts/receipt-0001.png";

        const HttpReply got = request(f.page.port(), "GET", path);
        QCOMPARE(got.status, 200);
        QCOMPARE(got.headers.value("content-type"), QByteArray("image/png"));
        QCOMPARE(got.body, file);
        QCOMPARE(QImage::fromData(got.body).size(), QSize(576, 30));

        const HttpReply head = request(f.page.port(), "HEAD", path, true);
        QCOMPARE(head.status, 200);
        QCOMPARE(head.headers.value("content-length").toLongLong(), file.size());
        QVERIFY(head.body.isEmpty());
    }

    void onlyKnownNames_data()
    {
        QTest::addColumn<QByteArray>("path"); // PORT stands for the first printer's port
        QTest::addColumn<int>("status");
        QTest::newRow("the receipt") << QByteArray("/printers/PORT/receipts/receipt-0001.png") << 200;
        QTest::newRow("no such receipt") << QByteArray("/printers/PORT/receipts/receipt-0002.png") << 404;
        QTest::newRow("a file beside the receipts") << QByteArray("/printers/PORT/receipts/notes.png") << 404;
        QTest::newRow("the NV memory file") << QByteArray("/printers/PORT/receipts/nv-memory") << 404;
        QTest::newRow("another port") << QByteArray("/printers/1/receipts/receipt-0001.png") << 404;
        QTest::newRow("a port with a sign") << QByteArray("/printers/+PORT/receipts/receipt-0001.png") << 404;
        QTest::newRow("dot dot") << QByteArray("/printers/PORT/receipts/../../../../etc/passwd") << 400;
        QTest::newRow("dot dot at the end") << QByteArray("/printers/PORT/receipts/..") << 400;
        QTest::newRow("one dot") << QByteArray("/printers/PORT/./receipts/receipt-0001.png") << 400;
        QTest::newRow("encoded dot dot") << QByteArray("/printers/PORT/receipts/%2e%2e/%2E%2E/etc/passwd") << 400;
        QTest::newRow("encoded slash") << QByteArray("/printers/PORT/receipts/..%2F..%2Fetc%2Fpasswd") << 400;
        QTest::newRow("encoded slash, lower case") << QByteArray("/printers/PORT/receipts/a%2fb") << 400;
        QTest::newRow("encoded backslash") << QByteArray("/printers/PORT/receipts/..%5Creceipt-0001.png") << 400;
        QTest::newRow("backslash") << QByteArray("/printers/PORT/receipts/..\\receipt-0001.png") << 400;
        QTest::newRow("an absolute path") << QByteArray("/printers/PORT/receipts//etc/passwd") << 404;
        QTest::newRow("no such NV image") << QByteArray("/printers/PORT/nv/images/1.png") << 404;
        QTest::newRow("an NV key that is no hex") << QByteArray("/printers/PORT/nv/graphics/zz.png") << 404;
        QTest::newRow("nothing") << QByteArray("/nothing") << 404;
    }

    void onlyKnownNames()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        Fixture f;
        QVERIFY(f.start(1));
        QVERIFY(f.print(0, hello()));
        f.folder.write(QStringLiteral("0/notes.png"), "not a receipt");
        path.replace("PORT", QByteArray::number(f.port(0)));
        const HttpReply got = request(f.page.port(), "GET", path);
        QCOMPARE(got.status, status);
        if (status != 200) {
            QVERIFY(!got.body.contains("not a receipt"));
            QVERIFY(!got.body.contains("root:"));
        }
    }

    void onlyReads_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("PUT") << QByteArray("PUT");
        QTest::newRow("DELETE") << QByteArray("DELETE");
        QTest::newRow("PATCH") << QByteArray("PATCH");
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS");
    }

    void onlyReads()
    {
        QFETCH(QByteArray, method);
        Fixture f;
        QVERIFY(f.start(1));
        QVERIFY(f.print(0, hello()));
        const HttpReply got =
            request(f.page.port(), method, "/printers/" + QByteArray::number(f.port(0)) + "/receipts/receipt-0001.png");
        QCOMPARE(got.status, 405);
        QCOMPARE(got.headers.value("allow"), QByteArray("GET, HEAD"));
        QVERIFY(f.folder.exists(QStringLiteral("0/receipt-0001.png")));
        QCOMPARE(request(f.page.port(), method, "/").status, 405);
    }

    void loopbackUnlessAllowed_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("allowRemote");
        QTest::addColumn<bool>("taken");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1:8080") << false << true;
        QTest::newRow("127.0.0.2") << QStringLiteral("127.0.0.2:8080") << false << true;
        QTest::newRow("localhost") << QStringLiteral("localhost:8080") << false << true;
        QTest::newRow("::1") << QStringLiteral("[::1]:8080") << false << true;
        QTest::newRow("any") << QStringLiteral("0.0.0.0:8080") << false << false;
        QTest::newRow("a LAN address") << QStringLiteral("192.168.1.20:8080") << false << false;
        QTest::newRow("any IPv6") << QStringLiteral("[::]:8080") << false << false;
        QTest::newRow("any, allowed") << QStringLiteral("0.0.0.0:8080") << true << true;
        QTest::newRow("a LAN address, allowed") << QStringLiteral("192.168.1.20:8080") << true << true;
    }

    void loopbackUnlessAllowed()
    {
        QFETCH(QString, given);
        QFETCH(bool, allowRemote);
        QFETCH(bool, taken);
        QHostAddress address;
        quint16 port = 0;
        QString error;
        QCOMPARE(ParseWebAddress(given, allowRemote, &address, &port, &error), taken);
        if (!taken) {
            QVERIFY2(error.contains(u"not a loopback address") && error.contains(u"--web-allow-remote"),
                     qPrintable(error));
            // The page itself refuses too, whatever its caller checked.
            WebPage page;
            QString why;
            QVERIFY(!page.start(QHostAddress(given.section(u':', 0, -2).remove(u'[').remove(u']')), 0, false, &why));
            QVERIFY2(why.contains(u"not a loopback address"), qPrintable(why));
            QCOMPARE(page.port(), quint16(0));
        }
    }

    void eventStreamsAreBounded()
    {
        Fixture f;
        f.page.setMaxEventStreams(2);
        QVERIFY(f.start(1));
        EventStream first, second, third;
        QVERIFY(first.open(f.page.port()));
        QVERIFY(second.open(f.page.port()));
        QTRY_VERIFY_WITH_TIMEOUT(first.take().contains("retry:") && second.take().contains("retry:"), 5000);
        QVERIFY(first.received.startsWith("HTTP/1.1 200"));
        QVERIFY(first.received.contains("Content-Type: text/event-stream"));
        QVERIFY(first.received.contains("Content-Security-Policy: default-src 'self'"));
        QCOMPARE(f.page.eventStreams(), 2);

        // The page itself is always served.
        const HttpReply page = request(f.page.port(), "GET", "/");
        QCOMPARE(page.status, 200);

        // One more takes the place of the oldest, whose page is told so and let go.
        QVERIFY(third.open(f.page.port()));
        QTRY_VERIFY_WITH_TIMEOUT(third.take().contains("retry:"), 5000);
        QVERIFY(third.received.startsWith("HTTP/1.1 200"));
        QTRY_VERIFY_WITH_TIMEOUT(first.take().contains("event: replaced"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(first.socket->state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(f.page.eventStreams(), 2);

        // The open ones hear of a new receipt.
        QVERIFY(f.print(0, hello()));
        QTRY_VERIFY_WITH_TIMEOUT(second.take().contains("event: receipt"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(third.take().contains("\"name\":\"receipt-0001.png\""), 5000);
        QVERIFY(!first.take().contains("event: receipt"));
    }

    void oneClientCannotHoldEveryStream()
    {
        Fixture f;
        f.page.setMaxEventStreams(3);
        QVERIFY(f.start(1));
        // One client (127.0.0.2) holds every stream.
        EventStream held[3];
        for (EventStream& stream : held)
            QVERIFY(stream.open(f.page.port(), QHostAddress(QStringLiteral("127.0.0.2"))));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(std::begin(held), std::end(held), [](EventStream& s) { return s.take().contains("retry:"); }),
            5000);
        // Another client's page is still kept up to date: the first client gives up its oldest.
        EventStream mine;
        QVERIFY(mine.open(f.page.port(), QHostAddress(QStringLiteral("127.0.0.1"))));
        QTRY_VERIFY_WITH_TIMEOUT(mine.take().contains("retry:"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(held[0].take().contains("event: replaced"), 5000);
        QVERIFY(!held[1].take().contains("event: replaced"));
        QCOMPARE(f.page.eventStreams(), 3);
        QVERIFY(f.print(0, hello()));
        QTRY_VERIFY_WITH_TIMEOUT(mine.take().contains("event: receipt"), 5000);
    }

    void hostIsChecked_data()
    {
        QTest::addColumn<QByteArray>("host"); // PORT stands for the page's port; empty: no Host line
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("status");
        QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1:PORT") << QByteArray("HTTP/1.1") << 200;
        QTest::newRow("localhost") << QByteArray("localhost:PORT") << QByteArray("HTTP/1.1") << 200;
        QTest::newRow("LOCALHOST") << QByteArray("LOCALHOST:PORT") << QByteArray("HTTP/1.1") << 200;
        QTest::newRow("[::1]") << QByteArray("[::1]:PORT") << QByteArray("HTTP/1.1") << 200;
        QTest::newRow("another name") << QByteArray("evil.example") << QByteArray("HTTP/1.1") << 421;
        QTest::newRow("another name, this port") << QByteArray("evil.example:PORT") << QByteArray("HTTP/1.1") << 421;
        QTest::newRow("a name ending in localhost")
            << QByteArray("evil.localhost.example:PORT") << QByteArray("HTTP/1.1") << 421;
        QTest::newRow("another port") << QByteArray("127.0.0.1:1") << QByteArray("HTTP/1.1") << 421;
        QTest::newRow("no port") << QByteArray("127.0.0.1") << QByteArray("HTTP/1.1") << 421;
        QTest::newRow("no Host") << QByteArray() << QByteArray("HTTP/1.1") << 400;
        QTest::newRow("no Host, HTTP/1.0") << QByteArray() << QByteArray("HTTP/1.0") << 200;
    }

    void hostIsChecked()
    {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, version);
        QFETCH(int, status);
        Fixture f;
        QVERIFY(f.start(1));
        QVERIFY(f.print(0, hello()));
        host.replace("PORT", QByteArray::number(f.page.port()));
        for (const QByteArray& path : {QByteArray("/api/printers/") + QByteArray::number(f.port(0)),
                                      "/printers/" + QByteArray::number(f.port(0)) + "/receipts/receipt-0001.png"}) {
            const RawExchange got =
                exchange(f.page.port(), "GET " + path + " " + version + "\r\n" +
                                            (host.isEmpty() ? QByteArray() : "Host: " + host + "\r\n") + "\r\n");
            QCOMPARE(got.reply.status, status);
            if (status != 200) {
                QVERIFY(!got.reply.body.contains("receipt-0001"));
                QVERIFY(!got.reply.body.contains("PNG"));
            }
            if (status == 421)
                QVERIFY2(got.reply.body.contains("localhost:" + QByteArray::number(f.page.port())),
                         got.reply.body.constData());
        }
    }

    void requestsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("head");  // PORT stands for the page's port
        QTest::addColumn<QByteArray>("piece"); // sent `bytes` long after the head, as fast as it is taken
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("perSecond"); // > 0: the head one byte at a time, this many a second
        QTest::addColumn<int>("status");
        const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
        QTest::newRow("512 MB of body") << "POST / HTTP/1.1\r\n" + host + "Content-Length: 536870912\r\n\r\n"
                                        << QByteArray(65536, 'b') << qint64(512) * 1024 * 1024 << QByteArray() << 0
                                        << 413;
        QTest::newRow("256 MB of header lines")
            << "GET / HTTP/1.1\r\n" + host << "X-Filler: " + QByteArray(1000, 'h') + "\r\n"
            << qint64(256) * 1024 * 1024 << QByteArray("\r\n") << 0 << 431;
        QTest::newRow("a 1 MB URL") << QByteArray("GET /") << QByteArray(65536, 'u') << qint64(1024) * 1024
                                    << " HTTP/1.1\r\n" + host + "\r\n"
                                    << 0 << 414;
        QTest::newRow("a body of unknown length")
            << "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n"
            << QByteArray("1000\r\n") << qint64(1024) * 1024 << QByteArray() << 0 << 411;
        QTest::newRow("a small body") << "POST / HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\n0123456789"
                                      << QByteArray() << qint64(0) << QByteArray() << 0 << 405;
        QTest::newRow("idle") << QByteArray() << QByteArray() << qint64(0) << QByteArray() << 0 << 408;
        QTest::newRow("half a request") << "GET / HTTP/1.1\r\n" + host << QByteArray() << qint64(0) << QByteArray() << 0
                                        << 408;
        QTest::newRow("one byte a second") << "GET / HTTP/1.1\r\n" + host + "\r\n"
                                           << QByteArray() << qint64(0) << QByteArray() << 1 << 408;
        QTest::newRow("HTTP/1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << QByteArray() << qint64(0) << QByteArray()
                                  << 0 << 200;
        QTest::newRow("Connection: close") << "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"
                                           << QByteArray() << qint64(0) << QByteArray() << 0 << 200;
        QTest::newRow("keep-alive asked") << "GET /page.js HTTP/1.1\r\n" + host + "Connection: keep-alive\r\n\r\n"
                                          << QByteArray() << qint64(0) << QByteArray() << 0 << 200;
        QTest::newRow("Host: evil.example") << QByteArray("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n")
                                            << QByteArray() << qint64(0) << QByteArray() << 0 << 421;
    }

    // Each answered as it should be, the connection closed after its answer, and the process as big
    // as before, give or take a few MB: nothing a client sends is kept.
    void requestsAreBounded()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        QFETCH(qint64, bytes);
        QFETCH(QByteArray, tail);
        QFETCH(int, perSecond);
        QFETCH(int, status);
        Fixture f;
        WebPageGate::Limits limits;
        limits.requestSeconds = 2;
        f.page.gate().setLimits(limits);
        QVERIFY(f.start(1));
        const QByteArray port = QByteArray::number(f.page.port());
        head.replace("PORT", port);
        tail.replace("PORT", port);
        QCOMPARE(exchange(f.page.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n").reply.status, 200);
        const double before = rssMb();

        const RawExchange got = exchange(f.page.port(), head, piece, bytes, tail, perSecond);
        QCOMPARE(got.reply.status, status);
        QVERIFY2(got.closed, "the page left the connection open");
        QCOMPARE(got.reply.headers.value("connection"), QByteArray("close"));
        QVERIFY2(got.reply.body.size() < 4096 || status == 200, "a refusal is a short page");
        const double after = rssMb();
        if (!QM_UNDER_ADDRESS_SANITIZER) // the sanitizer keeps freed blocks a while
            QVERIFY2(after - before < 8, qPrintable(QStringLiteral("%1 MB before, %2 MB after").arg(before).arg(after)));
        QTRY_COMPARE_WITH_TIMEOUT(f.page.gate().openConnections(), 0, 5000);
    }

    void connectionsAreBounded()
    {
        Fixture f;
        WebPageGate::Limits limits;
        limits.perClient = 4;
        limits.total = 6;
        f.page.gate().setLimits(limits);
        QVERIFY(f.start(1));
        const auto open = [&](const char* from) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QString::fromLatin1(from)));
            socket->connectToHost(QHostAddress::LocalHost, f.page.port());
            socket->waitForConnected(5000);
            return socket;
        };
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 4; ++i)
            held.push_back(open("127.0.0.2"));
        QTRY_COMPARE_WITH_TIMEOUT(f.page.gate().openConnections(), 4, 5000);
        // A fifth from the same client: a page that says why.
        const auto fifth = open("127.0.0.2");
        QTRY_VERIFY_WITH_TIMEOUT(parse(fifth->peek(4096)).complete, 5000);
        QCOMPARE(parse(fifth->readAll()).status, 503);
        // Others are still served, up to the bound in all.
        for (int i = 0; i < 2; ++i)
            held.push_back(open("127.0.0.3"));
        QTRY_VERIFY_WITH_TIMEOUT(f.page.gate().openConnections() >= 6, 5000);
        const RawExchange beyond = exchange(
            f.page.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(f.page.port()) + "\r\n\r\n");
        QCOMPARE(beyond.reply.status, 503);
        QVERIFY(beyond.reply.body.contains("connections open already"));
        held.clear();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(f.page.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                              QByteArray::number(f.page.port()) + "\r\n\r\n")
                                      .reply.status,
                                  200, 5000);
    }

    void notFoundDoesNotEchoALongPath()
    {
        Fixture f;
        QVERIFY(f.start(1));
        const HttpReply got = request(f.page.port(), "GET", "/" + QByteArray(7000, 'x'));
        QCOMPARE(got.status, 404);
        QVERIFY(got.body.size() < 1024);
    }

    void receiptsComeAPageAtATime()
    {
        Fixture f;
        QVERIFY(f.start(1));
        const int count = WebPage::ReceiptsPerPage + 5;
        QVERIFY(f.printMany(0, hello(), count));
        const QByteArray api = "/api/printers/" + QByteArray::number(f.port(0));
        const QJsonObject first = json(request(f.page.port(), "GET", api));
        const QJsonArray newest = first.value("receipts").toArray();
        QCOMPARE(newest.size(), WebPage::ReceiptsPerPage);
        QCOMPARE(first.value("receiptsKept").toInt(), count);
        const qint64 older = first.value("older").toInteger();
        QVERIFY(older > 0);
        const QJsonObject second = json(request(f.page.port(), "GET", api + "?before=" + QByteArray::number(older)));
        const QJsonArray rest = second.value("receipts").toArray();
        QCOMPARE(rest.size(), 5);
        QCOMPARE(second.value("older").toInteger(), 0);
        // Newest first throughout, and each receipt once.
        QStringList names;
        qint64 last = std::numeric_limits<qint64>::max();
        for (const QJsonArray& page : {newest, rest})
            for (const QJsonValue& receipt : page) {
                QVERIFY(receipt.toObject().value("seq").toInteger() < last);
                last = receipt.toObject().value("seq").toInteger();
                names << receipt.toObject().value("name").toString();
            }
        names.removeDuplicates();
        QCOMPARE(names.size(), count);
        QCOMPARE(request(f.page.port(), "GET", api + "?before=x").status, 400);
    }

    // 500 receipts, each made of 999 commands the printer refuses: what the page keeps of their
    // lines is bounded, and so is every answer of the API.
    void reportLinesAreBounded()
    {
        Fixture f;
        QVERIFY(f.start(1));
        QByteArray refused;
        for (int i = 0; i < 999; ++i)
            refused += bytes({0x1B, 0x74, 0x7F}); // ESC t 127: no such code page
        const double before = rssMb();
        QVERIFY(f.printMany(0, refused + hello(), 500));
        const double after = rssMb();
        if (!QM_UNDER_ADDRESS_SANITIZER) // the sanitizer keeps freed blocks a while
            QVERIFY2(after - before < 48, qPrintable(QStringLiteral("%1 MB before, %2 MB after").arg(before).arg(after)));

        const QByteArray api = "/api/printers/" + QByteArray::number(f.port(0));
        qint64 older = 0;
        int receipts = 0;
        qint64 largest = 0;
        do {
            const HttpReply page =
                request(f.page.port(), "GET", older ? api + "?before=" + QByteArray::number(older) : api);
            QCOMPARE(page.status, 200);
            largest = std::max<qint64>(largest, page.body.size());
            const QJsonObject detail = json(page);
            for (const QJsonValue& value : detail.value("receipts").toArray()) {
                const QJsonObject receipt = value.toObject();
                const qsizetype lines = receipt.value("lines").toArray().size();
                QVERIFY(lines <= WebPage::MaxLinesPerReceipt);
                // Every line is accounted for: kept or counted.
                QCOMPARE(lines + receipt.value("linesLeftOut").toInteger(), 999 + 2); // with the text and the cut
                ++receipts;
            }
            older = detail.value("older").toInteger();
        } while (older > 0);
        QCOMPARE(receipts, 500);
        QVERIFY2(largest < 512 * 1024, qPrintable(QString::number(largest)));
    }

    void nvMemoryDrawn()
    {
        Fixture f;
        QVERIFY(f.start(1));
        // FS q, one image of 1 x 1 units (8 x 8 dots): its left column black, the rest white.
        const QByteArray fsq = bytes({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0});
        // GS ( L function 67, key "G1", 10 x 2 dots, rows of 2 bytes: the first row's first dot,
        // the second row's last dot.
        const QByteArray graphic =
            bytes({0x1D, 0x28, 0x4C, 15, 0, 0x30, 0x43, 0x30, 'G', '1', 1, 10, 0, 2, 0, 0x31, 0x80, 0x00, 0x00, 0x40});
        QVERIFY(f.print(0, fsq + graphic));

        const QByteArray base = "/printers/" + QByteArray::number(f.port(0));
        const QJsonObject detail =
            json(request(f.page.port(), "GET", "/api/printers/" + QByteArray::number(f.port(0))));
        const QJsonArray images = detail.value("nvImages").toArray();
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].toObject().value("number").toInt(), 1);
        QCOMPARE(images[0].toObject().value("width").toInt(), 8);
        QCOMPARE(images[0].toObject().value("height").toInt(), 8);
        const QJsonArray graphics = detail.value("nvGraphics").toArray();
        QCOMPARE(graphics.size(), 1);
        QCOMPARE(graphics[0].toObject().value("key").toString(), QStringLiteral("G1"));
        QCOMPARE(graphics[0].toObject().value("id").toString(), QStringLiteral("4731"));
        QCOMPARE(graphics[0].toObject().value("width").toInt(), 10);

        const QImage image = QImage::fromData(request(f.page.port(), "GET", base + "/nv/images/1.png").body);
        QCOMPARE(image.size(), QSize(8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(qGray(image.pixel(x, y)) < 128, x == 0);
        const QImage drawn = QImage::fromData(request(f.page.port(), "GET", base + "/nv/graphics/4731.png").body);
        QCOMPARE(drawn.size(), QSize(10, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(qGray(drawn.pixel(x, y)) < 128, (x == 0 && y == 0) || (x == 9 && y == 1));
        QCOMPARE(request(f.page.port(), "GET", base + "/nv/images/2.png").status, 404);

        // The state names the image commands seen last: here the graphics definition.
        const QJsonArray state = detail.value("state").toArray();
        const auto seen = std::find_if(state.begin(), state.end(), [](const QJsonValue& line) {
            return line.toArray().at(0).toString() == u"Image commands seen last";
        });
        QVERIFY(seen != state.end());
        QVERIFY2(seen->toArray().at(1).toString().startsWith(u"graphics commands (GS ( L, GS 8 L, GS v 0): GS ( L"),
                 qPrintable(seen->toArray().at(1).toString()));
        QCOMPARE(request(f.page.port(), "GET", base + "/nv/graphics/4732.png").status, 404);
    }

    void receiptsOfEarlierRuns()
    {
        TestWorkFolder folder;
        QImage earlier(576, 40, QImage::Format_Mono);
        earlier.fill(1);
        QVERIFY(earlier.save(folder.filePath(QStringLiteral("receipt-0009.png")), "PNG"));
        QVERIFY(
            earlier.copy(0, 0, 576, 20).save(folder.filePath(QStringLiteral("receipt-0010-unfinished.png")), "PNG"));
        QVERIFY(earlier.save(folder.filePath(QStringLiteral("receipt-draft.png")), "PNG"));
        folder.write(QStringLiteral("secret.txt"), "not for the page");
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("secret.txt")),
                            folder.filePath(QStringLiteral("receipt-0011.png"))));

        VirtualPrinterServer printer;
        QVERIFY(printer.start(folder.path(), QHostAddress::LocalHost, 0));
        WebPage page;
        page.addPrinter(&printer);
        QVERIFY(page.start(QHostAddress::LocalHost, 0, false));
        const QByteArray base = QByteArray::number(printer.port());
        const QJsonArray receipts =
            json(request(page.port(), "GET", "/api/printers/" + base)).value("receipts").toArray();
        QCOMPARE(receipts.size(), 2);
        QCOMPARE(receipts[0].toObject().value("name").toString(), QStringLiteral("receipt-0010-unfinished.png"));
        QCOMPARE(receipts[0].toObject().value("cut").toBool(), false);
        QCOMPARE(receipts[0].toObject().value("height").toInt(), 20);
        QCOMPARE(receipts[1].toObject().value("name").toString(), QStringLiteral("receipt-0009.png"));
        QCOMPARE(receipts[1].toObject().value("connection").toInt(), 0);
        QCOMPARE(receipts[1].toObject().value("lines").toArray().size(), 0);
        QCOMPARE(request(page.port(), "GET", "/printers/" + base + "/receipts/receipt-0009.png").body,
                 folder.read(QStringLiteral("receipt-0009.png")));
        QCOMPARE(request(page.port(), "GET", "/printers/" + base + "/receipts/receipt-0011.png").status, 404);
        QCOMPARE(request(page.port(), "GET", "/printers/" + base + "/receipts/receipt-draft.png").status, 404);
    }

    void pageFromResources()
    {
        Fixture f;
        QVERIFY(f.start(1));
        const HttpReply page = request(f.page.port(), "GET", "/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.headers.value("content-type").startsWith("text/html"));
        QVERIFY(page.headers.value("content-security-policy").contains("default-src 'self'"));
        QVERIFY(page.body.contains("<script src=\"/page.js\""));
        // Nothing from elsewhere: no address but our own in the page and its pieces.
        for (const QByteArray& piece : {QByteArray("/"), QByteArray("/page.js"), QByteArray("/page.css")}) {
            const HttpReply got = request(f.page.port(), "GET", piece);
            QCOMPARE(got.status, 200);
            QVERIFY2(!got.body.contains("http://") && !got.body.contains("https://"), piece.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestWebPage)
#include "tst_webpage.moc"
