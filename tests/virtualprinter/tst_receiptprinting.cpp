// The virtual printer on whole receipts as point-of-sale programs send them: text and layout
// commands, cuts, column images, barcodes and QR codes, read from the byte stream. Pictures are
// worked out by hand; the codes on a receipt are read back by an independent decoder (zbarimg).
#include "CodeReaders.h"
#include "DotArt.h"
#include "PrinterStreams.h"
#include "TestWorkFolder.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"
#include "virtualprinter/VirtualPrinterServer.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <initializer_list>

namespace {

using Run = StreamRun;

Run print(QByteArrayView stream, int paperWidth = 576)
{
    return printStream(stream, paperWidth);
}

using K = PrinterEvent::Kind;

// GS ( k for a QR code: function fn with its parameters.
QByteArray qr(int fn, const QByteArray& parameters)
{
    const int length = int(parameters.size()) + 2;
    return Gs + bytes({'(', 'k', length & 0xFF, length >> 8, 49, fn}) + parameters;
}

// A receipt as a widely used receipt library prints one: initialise, a centred bold shop name,
// items, a rule, a double-size total, a QR code, feeds and a cut.
QByteArray typicalReceipt()
{
    return Esc + "@" + Esc + "a" + bytes({1}) + Esc + "E" + bytes({1}) + "HARBOUR FISH\n" + Esc + "E" + bytes({0}) +
           Esc + "a" + bytes({0}) + "Cod fillet          2 x 6.40   12.80\n" +
           "Chips               1 x 2.10    2.10\n" + "------------------------------------------------\n" + Gs + "!" +
           bytes({0x11}) + "TOTAL  14.90\n" + Gs + "!" + bytes({0}) + Esc + "a" + bytes({1}) + qr(65, bytes({50, 0})) +
           qr(67, bytes({4})) + qr(69, bytes({49})) + qr(80, "0https://q.example") + qr(81, "0") + Esc + "d" +
           bytes({4}) + Gs + "V" + bytes({65, 3});
}

} // namespace

class TestReceiptPrinting final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typicalReceiptPrintsWhole()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
                 "zbarimg (zbar-tools) is needed: scripts/deps.sh installs it");
        const Run run = print(typicalReceipt());
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(run.receipts.size(), 1);
        QVERIFY(run.receipts[0].cut);
        QVERIFY2(run.report.text().contains(QStringLiteral("QR code, 25 x 25 modules, level M, 17 bytes")),
                 qPrintable(run.report.text()));
        QVERIFY(run.report.text().contains(QStringLiteral("GS V 65 3 (fed 3 dot(s), then a full cut)")));
        TestWorkFolder folder;
        QCOMPARE(CodeReaders::zbar(run.receipts[0].image, folder.path()),
                 QStringList{QStringLiteral("QR-Code:https://q.example")});
    }

    // The sample shop receipt of the README: its QR code and barcode read back from the picture.
    void sampleReceiptCodesDecode()
    {
        QFile sample(QStringLiteral(QM_SAMPLES "/shop-receipt.bin"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const Run run = print(sample.readAll());
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(run.receipts.size(), 1);
        TestWorkFolder folder;
        QCOMPARE(CodeReaders::zbar(run.receipts[0].image, folder.path()),
                 (QStringList{QStringLiteral("EAN-13:2000000104287"),
                              QStringLiteral("QR-Code:https://corner-bakery.example/r/1042")}));
    }

    // Each cut ends the receipt; GS V 65 and 66 feed n dots first.
    void cuts_data()
    {
        QTest::addColumn<QByteArray>("cut");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("words");

        QTest::newRow("GS V 0") << Gs + bytes({'V', 0}) << 30 << QStringLiteral("GS V 0 (full cut): cut, receipt 1");
        QTest::newRow("GS V 1") << Gs + bytes({'V', 1}) << 30 << QStringLiteral("GS V 1 (partial cut): cut, receipt 1");
        QTest::newRow("GS V 48") << Gs + bytes({'V', 48}) << 30 << QStringLiteral("GS V 48 (full cut)");
        QTest::newRow("GS V 49") << Gs + bytes({'V', 49}) << 30 << QStringLiteral("GS V 49 (partial cut)");
        QTest::newRow("GS V 65 12") << Gs + bytes({'V', 65, 12}) << 42
                                    << QStringLiteral("GS V 65 12 (fed 12 dot(s), then a full cut)");
        QTest::newRow("GS V 66 0") << Gs + bytes({'V', 66, 0}) << 30
                                   << QStringLiteral("GS V 66 0 (fed 0 dot(s), then a partial cut)");
        QTest::newRow("ESC i") << Esc + "i" << 30 << QStringLiteral("ESC i: cut, receipt 1");
        QTest::newRow("ESC m") << Esc + "m" << 30 << QStringLiteral("ESC m: cut, receipt 1");
    }

    void cuts()
    {
        QFETCH(QByteArray, cut);
        QFETCH(int, height);
        QFETCH(QString, words);
        const Run run = print(QByteArray("A\n") + cut + "B\n" + cut);
        QCOMPARE(run.receipts.size(), 2);
        QVERIFY(run.receipts[0].cut);
        QCOMPARE(run.receipts[0].image.height(), height);
        QVERIFY2(run.report.text().contains(words), qPrintable(run.report.text()));
        QCOMPARE(run.report.unknownBytes, 0);
    }

    // One '|' (dots 5 and 6 of its cell, rows 2 to 15) on 48-dot paper, as the commands set it.
    void textCommands_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("plain") << QByteArray("|\n") << expectedArt(48, 30, {{2, 15, ".....##"}});
        QTest::newRow("ESC a 2, right") << Esc + bytes({'a', 2}) + "|\n" << expectedArt(48, 30, {{2, 15, bar(41, 2)}});
        QTest::newRow("ESC a 49, centre") << Esc + bytes({'a', 49}) + "|\n"
                                          << expectedArt(48, 30, {{2, 15, bar(23, 2)}});
        QTest::newRow("ESC E 1, bold") << Esc + bytes({'E', 1}) + "|\n" << expectedArt(48, 30, {{2, 15, ".....###"}});
        QTest::newRow("ESC ! 8, bold") << Esc + bytes({'!', 8}) + "|\n" << expectedArt(48, 30, {{2, 15, ".....###"}});
        QTest::newRow("ESC - 2, underline") << Esc + bytes({'-', 2}) + "|\n"
                                            << expectedArt(48, 30, {{2, 15, ".....##"}, {22, 23, "############"}});
        QTest::newRow("GS B 1, white on black")
            << Gs + bytes({'B', 1}) + "|\n"
            << expectedArt(48, 30, {{0, 1, "############"}, {2, 15, "#####..#####"}, {16, 23, "############"}});
        QTest::newRow("GS ! 0x11, 2 x 2: the line is 48 high") << Gs + bytes({'!', 0x11}) + "|\n"
                                                               << expectedArt(48, 48, {{4, 31, "..........####"}});
        QTest::newRow("ESC ! 0x30, 2 x 2") << Esc + bytes({'!', 0x30}) + "|\n"
                                           << expectedArt(48, 48, {{4, 31, "..........####"}});
        QTest::newRow("ESC SP 3, right spacing") << Esc + bytes({' ', 3}) + "||\n"
                                                 << expectedArt(48, 30, {{2, 15, bar(5, 2) + bar(13, 2)}});
        QTest::newRow("HT, default stops beyond the paper: next line")
            << QByteArray("|\t|\n") << expectedArt(48, 60, {{2, 15, ".....##"}, {32, 45, ".....##"}});
        QTest::newRow("ESC D 2, HT") << Esc + bytes({'D', 2, 0}) + "|\t|\n"
                                     << expectedArt(48, 30, {{2, 15, bar(5, 2) + bar(22, 2)}});
        QTest::newRow("GS L 10, left margin") << Gs + bytes({'L', 10, 0}) + "|\n"
                                              << expectedArt(48, 30, {{2, 15, bar(15, 2)}});
        QTest::newRow("GS W 24, centre in the area") << Gs + bytes({'W', 24, 0}) + Esc + bytes({'a', 1}) + "|\n"
                                                     << expectedArt(48, 30, {{2, 15, "...........##"}});
        QTest::newRow("ESC 3 24, CR ignored") << Esc + bytes({'3', 24}) + "|\r\n|\n"
                                              << expectedArt(48, 48, {{2, 15, ".....##"}, {26, 39, ".....##"}});
        QTest::newRow("ESC J 40 after a line")
            << QByteArray("|") + Esc + bytes({'J', 40}) << expectedArt(48, 40, {{2, 15, ".....##"}});
        QTest::newRow("ESC d 2 on no line") << Esc + bytes({'d', 2}) << expectedArt(48, 60, {});
        QTest::newRow("ESC M 1, font B") << Esc + bytes({'M', 1}) + "|\n" << expectedArt(48, 30, {{1, 12, "....#"}});
        // ESC * 33: 3 bytes a column, bit 7 of the first the top dot; 8-dot ESC * 1 dots 3 high.
        QTest::newRow("ESC * 33 and ESC * 1, ESC 3 24")
            << Esc + bytes({'3', 24}) + Esc + bytes({'*', 33, 2, 0, 0x80, 0, 0x01, 0xFF, 0xFF, 0xFF}) + "\n" + Esc +
                   bytes({'*', 1, 1, 0, 0x81}) + "\n"
            << expectedArt(48, 48, {{0, 0, "##"}, {1, 22, ".#"}, {23, 23, "##"}, {24, 26, "#"}, {45, 47, "#"}});
    }

    void textCommands()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        const Run run = print(stream + Esc + "i", 48);
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(run.receipts.size(), expected.isEmpty() ? 0 : 1);
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QLatin1Char('\n') + run.report.text()));
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("words");

        QTest::newRow("size past 8 x 8") << Gs + bytes({'!', 0x88}) + "A\n"
                                         << int(K::Refused)
                                         << QStringLiteral("GS ! 136: character size 9 x 9 is past 8 x 8");
        QTest::newRow("margin past the paper")
            << Gs + bytes({'L', 0xFF, 0xFF}) + "A\n"
            << int(K::Warning) << QStringLiteral("GS L 255 255: left margin 65535 dots");
        QTest::newRow("area past the paper") << Gs + bytes({'W', 0xFF, 0xFF}) + "A\n"
                                             << int(K::Warning) << QStringLiteral("is past the paper");
        QTest::newRow("QR data of 7,000 bytes") << qr(80, "0" + QByteArray(7000, 'x')) + qr(81, "0") << int(K::Refused)
                                                << QStringLiteral("7000 bytes do not make a QR code at level L");
        QTest::newRow("QR data past 7,089 bytes") << qr(80, "0" + QByteArray(8000, '7')) << int(K::Refused)
                                                  << QStringLiteral("QR code data of 8000 bytes, more than the 7089");
        QTest::newRow("barcode of 255 digits") << Gs + bytes({'k', 69, 255}) + QByteArray(255, '9') << int(K::Refused)
                                               << QStringLiteral("nothing printed");
        QTest::newRow("barcode without its NUL")
            << Gs + bytes({'k', 4}) + QByteArray(300, 'A') + "\n"
            << int(K::Refused) << QStringLiteral("GS k 4: no NUL within 255 bytes of data");
        QTest::newRow("code table out of range")
            << Esc + bytes({'t', 200}) << int(K::Refused) << QStringLiteral("ESC t 200: no code table 200");
        QTest::newRow("ESC * counts larger than what follows")
            << Esc + bytes({'*', 33, 0xFF, 0x03}) + QByteArray(10, '\xFF') << int(K::CutShort)
            << QStringLiteral("ESC * cut short after 15 bytes: the bit image is not printed");
        QTest::newRow("ESC * with no such mode")
            << Esc + bytes({'*', 5, 'A', 'B'}) + "\n"
            << int(K::Refused) << QStringLiteral("ESC * 5: the mode must be 0, 1, 32 or 33");
        QTest::newRow("feeds past the bound")
            << Esc + bytes({'3', 255}) + Esc + bytes({'d', 255}) + Esc + bytes({'d', 255}) + "A\n"
            << int(K::Warning) << QStringLiteral("without a cut");
        QTest::newRow("8 x 8 with the widest spacing")
            << Gs + bytes({'!', 0x77}) + Esc + bytes({' ', 255}) + "AB\n"
            << int(K::Done) << QStringLiteral("text: 2 characters, 1 line feed");
        QTest::newRow("GS1 DataBar of GS ( k") << Gs + bytes({'(', 'k', 3, 0, 51, 67, 2}) << int(K::Refused)
                                               << QStringLiteral("GS1 DataBar is not printed by this printer");
    }

    void badInput()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, kind);
        QFETCH(QString, words);
        for (const int paper : {576, 12}) {
            const Run run = print(stream, paper);
            bool found = false;
            for (const PrinterEvent& e : run.report.events)
                found = found || (int(e.kind) == kind && e.text.contains(words));
            QVERIFY2(found, qPrintable(run.report.text()));
            for (const Receipt& r : run.receipts) {
                QCOMPARE(r.image.width(), paper);
                QVERIFY(r.image.height() <= VirtualPrinter::MaxReceiptHeight);
            }
        }
    }

    // Over TCP, the same receipt split in two at every offset prints the same picture and report.
    void splitOverTcpAtEveryOffset()
    {
        const QByteArray stream = typicalReceipt();
        TestWorkFolder folder;
        VirtualPrinterServer server;
        QString error;
        QVERIFY2(server.start(folder.path(), QHostAddress::LocalHost, 0, &error), qPrintable(error));
        QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);

        const Run whole = print(stream);
        QCOMPARE(whole.receipts.size(), 1);
        const QImage expected = whole.receipts[0].image.convertToFormat(QImage::Format_RGB32);
        qint64 received = 0;
        for (int at = 0; at <= stream.size(); ++at) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(socket.waitForConnected(5000));
            socket.write(stream.left(at));
            socket.flush();
            // The first piece is read before the second is sent.
            QTRY_COMPARE_WITH_TIMEOUT(server.bytesReceived(), received + at, 5000);
            socket.write(stream.mid(at));
            socket.flush();
            socket.disconnectFromHost();
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), at + 1, 5000);
            received += stream.size();
            const ConnectionReport report = finished.last()[0].value<ConnectionReport>();
            QCOMPARE(report.report.text(), whole.report.text());
            QCOMPARE(report.receipts.size(), 1);
            const QImage got = QImage(report.receipts[0]).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(got == expected, qPrintable(QStringLiteral("split at %1").arg(at)));
            QFile::remove(report.receipts[0]);
        }
        server.stop();
    }
};

QTEST_GUILESS_MAIN(TestReceiptPrinting)
#include "tst_receiptprinting.moc"
