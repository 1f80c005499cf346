// The virtual printer's web page in a real browser: headless Chromium opens it, a receipt is sent
// to the printer over TCP, and the page shows its picture without being loaded again. The page is
// read through Chromium's DevTools protocol on a websocket. With QM_WEB_SCREENSHOT=FILE set, the
// page is also saved as a PNG picture there (scripts/web-screenshot.sh).
#include "TestWorkFolder.h"

#include "virtualprinter/VirtualPrinterServer.h"
#include "virtualprinter/WebPage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

const QString ChromiumPath = QStringLiteral("/usr/bin/chromium");

// Headless Chromium with a profile of its own, its DevTools on a free port, one page open.
class Chromium final
{
public:
    ~Chromium()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool start(const QString& url, QString* error, const QStringList& more = {})
    {
        process_.setProgram(ChromiumPath);
        process_.setArguments(
            QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                        QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                        QStringLiteral("--disable-sync"), QStringLiteral("--window-size=1280,1000"),
                        QStringLiteral("--remote-debugging-port=0"),
                        QStringLiteral("--user-data-dir=") + profile_.path()} +
            more + QStringList{url});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) {
            *error = QStringLiteral("chromium did not start: ") + process_.errorString();
            return false;
        }
        // Chromium writes its DevTools port into the profile once it listens.
        // The file may be there before its line is: it is read until it holds a port.
        for (int i = 0; i < 300 && port_ == 0; ++i) {
            QFile active(profile_.filePath(QStringLiteral("DevToolsActivePort")));
            if (active.open(QIODevice::ReadOnly))
                port_ = quint16(active.readLine().trimmed().toUInt());
            if (port_ == 0)
                QTest::qWait(100);
        }
        if (port_ == 0)
            *error = QStringLiteral("chromium gave no DevTools port");
        return port_ != 0;
    }

    quint16 devToolsPort() const { return port_; }

private:
    QTemporaryDir profile_;
    QProcess process_;
    quint16 port_ = 0;
};

// One page of the browser, driven through the DevTools protocol.
class DevToolsPage final
{
public:
    bool attach(quint16 devToolsPort, const QString& pageUrl, QString* error)
    {
        // The page's target, from the list the browser keeps.
        QNetworkAccessManager network;
        QString target;
        for (int attempt = 0; attempt < 100 && target.isEmpty(); ++attempt) {
            QNetworkReply* reply =
                network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(devToolsPort))));
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(5000);
            for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).array()) {
                const QJsonObject page = entry.toObject();
                if (page.value("type").toString() == u"page" && page.value("url").toString().startsWith(pageUrl))
                    target = page.value("webSocketDebuggerUrl").toString();
            }
            reply->deleteLater();
            if (target.isEmpty())
                QTest::qWait(100);
        }
        if (target.isEmpty()) {
            *error = QStringLiteral("the browser shows no page at ") + pageUrl;
            return false;
        }
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString& message) {
            const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
            if (object.contains("id"))
                replies_.insert(object.value("id").toInt(), object);
        });
        QSignalSpy connected(&socket_, &QWebSocket::connected);
        socket_.open(QUrl(target));
        if (!connected.wait(10000)) {
            *error = QStringLiteral("no DevTools connection: ") + socket_.errorString();
            return false;
        }
        return true;
    }

    QJsonObject call(const QString& method, const QJsonObject& params = {})
    {
        const int id = ++lastId_;
        socket_.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}})
                                  .toJson(QJsonDocument::Compact)));
        for (int i = 0; i < 1000 && !replies_.contains(id); ++i)
            QTest::qWait(10);
        return replies_.take(id);
    }

    // The value of a JavaScript expression in the page.
    QJsonValue evaluate(const QString& expression)
    {
        return call(QStringLiteral("Runtime.evaluate"), {{"expression", expression}, {"returnByValue", true}})
            .value("result")
            .toObject()
            .value("result")
            .toObject()
            .value("value");
    }

private:
    QWebSocket socket_;
    QMap<int, QJsonObject> replies_;
    int lastId_ = 0;
};

bool sendTo(quint16 port, const QByteArray& stream)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(stream);
    socket.flush();
    QTest::qWait(50);
    socket.disconnectFromHost();
    return true;
}

} // namespace

class TestWebPageBrowser final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newReceiptAppearsWithoutReload()
    {
        QVERIFY2(QFile::exists(ChromiumPath), "chromium is missing; scripts/deps.sh installs it");
        TestWorkFolder folder;
        VirtualPrinterServer printer;
        VirtualPrinterServer other;
        QVERIFY(printer.start(folder.filePath(QStringLiteral("a")), QHostAddress::LocalHost, 0));
        QVERIFY(other.start(folder.filePath(QStringLiteral("b")), QHostAddress::LocalHost, 0));
        WebPage page;
        page.addPrinter(&printer);
        page.addPrinter(&other);
        QVERIFY(page.start(QHostAddress::LocalHost, 0, false));

        Chromium chromium;
        QString error;
        const QString url = page.url() + QStringLiteral("#%1").arg(printer.port());
        QVERIFY2(chromium.start(url, &error), qPrintable(error));
        DevToolsPage browser;
        QVERIFY2(browser.attach(chromium.devToolsPort(), page.url(), &error), qPrintable(error));

        // The page is up, listening for events, and has no receipt yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            browser
                .evaluate(QStringLiteral("document.getElementById('live').textContent.startsWith('New receipts') && "
                                         "document.getElementById('no-receipts') !== null"))
                .toBool(),
            20000);
        QCOMPARE(page.eventStreams(), 1);
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelectorAll('#printers a').length")).toInt(), 2);
        // A mark that a reload would wipe out.
        browser.evaluate(QStringLiteral("window.notReloaded = 'yes'"));

        // "Hello\n", a byte that is no command, ESC i.
        QVERIFY(sendTo(printer.port(), QByteArray("Hello\n\x07\x1B\x69", 9)));
        QTRY_VERIFY_WITH_TIMEOUT(
            browser
                .evaluate(QStringLiteral(
                    "(() => { const img = document.querySelector('#receipts img.receipt-picture');"
                    " return !!img && img.complete && img.naturalWidth === 576 && img.naturalHeight === 30; })()"))
                .toBool(),
            20000);
        QCOMPARE(browser.evaluate(QStringLiteral("window.notReloaded")).toString(), QStringLiteral("yes"));
        const QString card =
            browser.evaluate(QStringLiteral("document.querySelector('#receipts .receipt').innerText")).toString();
        QVERIFY2(card.contains(u"receipt-0001.png"), qPrintable(card));
        QVERIFY2(card.contains(u"@6 1 byte not understood: 07"), qPrintable(card));
        QVERIFY2(card.contains(u"@7 ESC i: cut"), qPrintable(card));
        QCOMPARE(
            browser.evaluate(QStringLiteral("document.querySelector('#receipts a[download]').getAttribute('href')"))
                .toString(),
            QStringLiteral("/printers/%1/receipts/receipt-0001.png").arg(printer.port()));
        // Drawn one pixel per dot.
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelector('#receipts img').clientWidth")).toDouble(),
                 576.0);

        // A receipt on the other printer counts there and leaves this one's list as it is.
        QVERIFY(sendTo(other.port(), QByteArray("Other\n\x1B\x69", 8)));
        QTRY_COMPARE_WITH_TIMEOUT(
            browser
                .evaluate(QStringLiteral("document.querySelector('#printer-%1 .count').textContent").arg(other.port()))
                .toString(),
            QStringLiteral("1"), 20000);
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelectorAll('#receipts .receipt').length")).toInt(), 1);

        // The shop receipt sample: a logo into NV memory and a receipt that prints it, newest first.
        QFile shop(QStringLiteral(QM_SAMPLES "/shop-receipt.bin"));
        QVERIFY(shop.open(QIODevice::ReadOnly));
        QVERIFY(sendTo(printer.port(), shop.readAll()));
        QTRY_COMPARE_WITH_TIMEOUT(
            browser.evaluate(QStringLiteral("document.querySelectorAll('#receipts .receipt').length")).toInt(), 2,
            20000);
        QCOMPARE(
            browser.evaluate(QStringLiteral("document.querySelector('#receipts .receipt h4').textContent")).toString(),
            QStringLiteral("receipt-0002.png"));
        QTRY_COMPARE_WITH_TIMEOUT(
            browser.evaluate(QStringLiteral("document.querySelectorAll('.nv-memory img').length")).toInt(), 1, 20000);
        QCOMPARE(browser.evaluate(QStringLiteral("window.notReloaded")).toString(), QStringLiteral("yes"));

        const QString screenshot = qEnvironmentVariable("QM_WEB_SCREENSHOT");
        if (!screenshot.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(
                browser.evaluate(QStringLiteral("[...document.images].every(i => i.complete && i.naturalWidth > 0)"))
                    .toBool(),
                20000);
            const QJsonObject shot = browser.call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}});
            const QByteArray png =
                QByteArray::fromBase64(shot.value("result").toObject().value("data").toString().toLatin1());
            QVERIFY(!png.isEmpty());
            QFile out(screenshot);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(png);
        }
    }

    // Receipts come a page at a time, older ones on asking, each with its first lines and the count
    // of the rest.
    void olderReceiptsOnAsking()
    {
        TestWorkFolder folder;
        VirtualPrinterServer printer;
        QVERIFY(printer.start(folder.path(), QHostAddress::LocalHost, 0));
        WebPage page;
        page.addPrinter(&printer);
        QVERIFY(page.start(QHostAddress::LocalHost, 0, false));
        // 150 commands the printer refuses (ESC t 127), a line of text and the cut: 152 lines each.
        QByteArray stream;
        for (int i = 0; i < 150; ++i)
            stream += QByteArray("\x1B\x74\x7F", 3);
        stream += QByteArray("Hello\n\x1B\x69", 8);
        const int count = WebPage::ReceiptsPerPage + 5;
        for (int i = 0; i < count; ++i)
            QVERIFY(sendTo(printer.port(), stream));
        QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("receipt-%1.png").arg(count, 4, 10, QChar(u'0'))), 20000);

        Chromium chromium;
        QString error;
        QVERIFY2(chromium.start(page.url(), &error), qPrintable(error));
        DevToolsPage browser;
        QVERIFY2(browser.attach(chromium.devToolsPort(), page.url(), &error), qPrintable(error));
        const QString cards = QStringLiteral("document.querySelectorAll('#receipts .receipt').length");
        QTRY_COMPARE_WITH_TIMEOUT(browser.evaluate(cards).toInt(), WebPage::ReceiptsPerPage, 20000);
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelector('#receipts .receipt .more').textContent"))
                     .toString(),
                 QStringLiteral("%1 more lines").arg(152 - WebPage::MaxLinesPerReceipt));
        browser.evaluate(QStringLiteral("document.getElementById('older-receipts').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.evaluate(cards).toInt(), count, 20000);
        QCOMPARE(browser.evaluate(QStringLiteral("document.getElementById('older-receipts') === null")).toBool(), true);
        QCOMPARE(
            browser.evaluate(QStringLiteral("document.querySelector('#receipts .receipt:last-child h4').textContent"))
                .toString(),
            QStringLiteral("receipt-0001.png"));
    }

    // DNS rebinding: a page of another name first comes from its own server, then the name is made to
    // resolve to this computer and the page's script, in the origin http://rebind.example:PORT, asks
    // the virtual printer's page. Here the browser's resolver maps the name to 127.0.0.1 throughout:
    // the "other server" is a small one of the test on the port the printer's page then takes over.
    // Whatever the script asks for is refused, and no receipt reaches it.
    void anotherNameReadsNothing()
    {
        TestWorkFolder folder;
        VirtualPrinterServer printer;
        QVERIFY(printer.start(folder.path(), QHostAddress::LocalHost, 0));
        QVERIFY(sendTo(printer.port(), QByteArray("Secret\n\x1B\x69", 9)));
        QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("receipt-0001.png")), 10000);

        // The other name's own page, with nothing of ours in it (no Content-Security-Policy either).
        auto other = std::make_unique<QTcpServer>();
        QVERIFY(other->listen(QHostAddress::LocalHost, 0));
        const quint16 port = other->serverPort();
        QObject::connect(other.get(), &QTcpServer::newConnection, other.get(), [server = other.get()] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->peek(65536).contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "<!DOCTYPE html><html><body>another site</body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
        Chromium chromium;
        QString error;
        const QString origin = QStringLiteral("http://rebind.example:%1").arg(port);
        QVERIFY2(chromium.start(origin + u'/', &error,
                                {QStringLiteral("--host-resolver-rules=MAP rebind.example 127.0.0.1")}),
                 qPrintable(error));
        DevToolsPage browser;
        QVERIFY2(browser.attach(chromium.devToolsPort(), origin, &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(
            browser.evaluate(QStringLiteral("document.body && document.body.innerText")).toString(),
            QStringLiteral("another site"), 20000);
        QCOMPARE(browser.evaluate(QStringLiteral("location.origin")).toString(), origin);

        // The printer's page takes over the port: the name now leads to it.
        other.reset();
        WebPage page;
        page.addPrinter(&printer);
        QVERIFY(page.start(QHostAddress::LocalHost, port, false));

        // What a script of that origin reads: status and text of each answer, and a picture; the event
        // stream it cannot open either (no stream is held afterwards).
        const QString reads =
            QStringLiteral(
                "Promise.all(['/api/printers', '/api/printers/%1', '/printers/%1/receipts/receipt-0001.png', '/']"
                ".map(p => fetch(p).then(r => r.text().then(t => r.status + ' ' + t.replace(/\\n/g, ' ')))"
                ".catch(e => 'failed ' + e))).then(a => a.join('\\n'))")
                .arg(printer.port());
        const QJsonObject answer =
            browser.call(QStringLiteral("Runtime.evaluate"),
                         {{"expression", reads}, {"awaitPromise", true}, {"returnByValue", true}});
        const QString text = answer.value("result").toObject().value("result").toObject().value("value").toString();
        const QStringList lines = text.split(u'\n');
        QCOMPARE(lines.size(), 4);
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(u"421 "), qPrintable(line));
        QVERIFY2(!text.contains(u"receipt-0001") && !text.contains(u"PNG"), qPrintable(text));
        const bool picture =
            browser
                .call(QStringLiteral("Runtime.evaluate"),
                      {{"expression", QStringLiteral("new Promise(done => { const i = new Image(); i.onload = () => "
                                                     "done(true); i.onerror = () => done(false); i.src = "
                                                     "'/printers/%1/receipts/receipt-0001.png'; })")
                                          .arg(printer.port())},
                       {"awaitPromise", true},
                       {"returnByValue", true}})
                .value("result")
                .toObject()
                .value("result")
                .toObject()
                .value("value")
                .toBool();
        QVERIFY(!picture);
        browser.evaluate(QStringLiteral("window.stream = new EventSource('/events'); 1"));
        QTest::qWait(1000);
        QCOMPARE(page.eventStreams(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWebPageBrowser)
#include "tst_webpage_browser.moc"
