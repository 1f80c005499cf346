// The virtual printer's web page over real sockets, without a browser: requests written out by
// hand, answers read as they come off the wire.
#include "PrinterStreams.h"
#include "TestWorkFolder.h"

#include "virtualprinter/VirtualPrinterServer.h"
#include "virtualprinter/WebPage.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    socket.write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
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

QJsonObject json(const HttpReply& reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

// An event stream held open by hand; what it received so far.
struct EventStream
{
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;

    bool open(quint16 port)
    {
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(5000))
            return false;
        socket->write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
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
        QCOMPARE(f.page.eventStreams(), 2);

        // One more gets a page that says why, and so does the page itself.
        QVERIFY(third.open(f.page.port()));
        QTRY_VERIFY_WITH_TIMEOUT(parse(third.take()).complete, 5000);
        QCOMPARE(parse(third.received).status, 503);
        QVERIFY(third.received.contains("open 2 times already"));
        const HttpReply page = request(f.page.port(), "GET", "/");
        QCOMPARE(page.status, 503);
        QVERIFY(page.body.contains("Close one of them"));
        QCOMPARE(f.page.eventStreams(), 2);

        // The open ones hear of a new receipt.
        QVERIFY(f.print(0, hello()));
        QTRY_VERIFY_WITH_TIMEOUT(first.take().contains("event: receipt"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(second.take().contains("\"name\":\"receipt-0001.png\""), 5000);

        // A page closed makes room for the next.
        first.socket->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(f.page.eventStreams(), 1, 5000);
        EventStream fourth;
        QVERIFY(fourth.open(f.page.port()));
        QTRY_VERIFY_WITH_TIMEOUT(fourth.take().contains("retry:"), 5000);
        QVERIFY(fourth.received.startsWith("HTTP/1.1 200"));
        QCOMPARE(request(f.page.port(), "GET", "/").status, 503);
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
