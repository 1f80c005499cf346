#include "DotArt.h"
#include "FileSizeLimit.h"
#include "PrinterStreams.h"
#include "TestWorkFolder.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"
#include "virtualprinter/VirtualPrinterOutput.h"
#include "virtualprinter/VirtualPrinterServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <initializer_list>
#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>

namespace {

// A bit image from its column bytes written as hex, leftmost column first.
BitImage image(int width, int height, const char* hexColumns)
{
    BitImage out;
    out.width = width;
    out.height = height;
    out.columns = QByteArray::fromHex(hexColumns);
    Q_ASSERT(out.columns.size() == qsizetype(width) * height / 8);
    return out;
}

// The 8 x 8 "L": the left column and the bottom row black. It shows any flip or turn.
const BitImage LShape = image(8, 8, "FF01010101010101");

// FS q with the given images; each record is its size in 8-dot units and its columns.
QByteArray nvDefine(const QList<BitImage>& images)
{
    QByteArray out = bytes({0x1C, 0x71, int(images.size())});
    for (const BitImage& i : images)
        out += bytes({i.width / 8, 0, i.height / 8, 0}) + i.columns;
    return out;
}

const QByteArray Cut = bytes({0x1B, 0x69});
const QByteArray Key = "ORVANE-NV-CLEAR-KEY";

struct Run
{
    VirtualPrinterReport report;
    QList<Receipt> receipts;
};

Run print(NvStore& nv, QByteArrayView stream, VirtualPrinterOptions options = {})
{
    VirtualPrinter printer(nv, std::move(options));
    printer.feed(stream);
    printer.finish();
    return {printer.report(), printer.takeReceipts()};
}

VirtualPrinterOptions paper(int width)
{
    VirtualPrinterOptions options;
    options.paperWidth = width;
    return options;
}

QList<PrinterEvent::Kind> kinds(const VirtualPrinterReport& report)
{
    QList<PrinterEvent::Kind> out;
    for (const PrinterEvent& e : report.events)
        out.append(e.kind);
    return out;
}

QList<qint64> offsets(const VirtualPrinterReport& report)
{
    QList<qint64> out;
    for (const PrinterEvent& e : report.events)
        out.append(e.offset);
    return out;
}

// A clock for the NV write times that moves only when told.
struct TestTime
{
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    NvStore::Now function()
    {
        return [this] { return now; };
    }
};

// GS ( L function 67 of an image given as rows of bytes, written out from the command table.
QByteArray graphicsDefine(const char* key, int width, int height, const QByteArray& rows)
{
    const int body = 11 + int(rows.size());
    return bytes({0x1D, 0x28, 0x4C, body & 0xFF, body >> 8, 0x30, 0x43, 0x30, key[0], key[1], 1, width & 0xFF,
                  width >> 8, height & 0xFF, height >> 8, 0x31}) +
           rows;
}

QByteArray graphicsPrint(const char* key, int x, int y)
{
    return bytes({0x1D, 0x28, 0x4C, 6, 0, 0x30, 0x45, key[0], key[1], x, y});
}

// The 8 x 8 "L" as rows: the left column and the bottom row black.
const QByteArray LRows = QByteArray::fromHex("80808080808080FF");

// What the printer sent back, in order.
struct Answering
{
    QByteArray answers;
    VirtualPrinterReport report;
    QList<Receipt> receipts;
};

Answering ask(NvStore& nv, const QList<QByteArray>& pieces, VirtualPrinterOptions options = {})
{
    VirtualPrinter printer(nv, std::move(options));
    Answering out;
    printer.setAnswerSink([&out](const QByteArray& answer) { out.answers += answer; });
    for (const QByteArray& piece : pieces)
        printer.feed(piece);
    printer.finish();
    out.report = printer.report();
    out.receipts = printer.takeReceipts();
    return out;
}

using K = PrinterEvent::Kind;

} // namespace

class TestVirtualPrinter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rendersHandBuiltStream()
    {
        // FS q with two images: 8 x 8 (an L) and 16 x 8 (the top-left dot, two dots in column 8,
        // the bottom-right dot); FS p 1 normal; FS p 2 quadruple; "-." and LF; ESC i.
        const QByteArray stream = bytes({0x1C, 0x71, 0x02,                               //
                                         0x01, 0x00, 0x01, 0x00,                         //
                                         0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, //
                                         0x02, 0x00, 0x01, 0x00,                         //
                                         0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
                                         0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, //
                                         0x1C, 0x70, 0x01, 0x00,                         //
                                         0x1C, 0x70, 0x02, 0x03,                         //
                                         '-',  '.',  0x0A,                               //
                                         0x1B, 0x69});
        NvStore nv;
        const Run run = print(nv, stream, paper(48));

        QCOMPARE(run.receipts.size(), 1);
        QVERIFY(run.receipts[0].cut);
        // Image 1 at rows 0-7; image 2 doubled both ways at rows 8-23; the text line from row 24
        // (the dash on grid row 3, the dot on grid rows 5-6 of the second cell, each grid dot
        // 2 x 2, the grid 1 dot right and 2 down in its cell); the line feed ends at row 54.
        const QStringList expected = expectedArt(48, 54,
                                                 {
                                                     {0, 6, "#"},
                                                     {7, 7, "########"},
                                                     {8, 9, "##"},
                                                     {14, 17, "................##"},
                                                     {22, 23, "..............................##"},
                                                     {32, 33, ".##########"},
                                                     {36, 39, "...............####"},
                                                 });
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        QCOMPARE(kinds(run.report), (QList<K>{K::Done, K::Done, K::Done, K::Done, K::Done}));
        QCOMPARE(offsets(run.report), (QList<qint64>{0, 35, 39, 43, 46}));
        QCOMPARE(run.report.bytes, 48);
        QCOMPARE(run.report.receipts, 1);
        QCOMPARE(run.report.nvWrites, 1);
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QVERIFY(!run.report.cutShort);
        QCOMPARE(nv.images().size(), 2);
    }

    void printsInEveryMode_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");

        const QByteArray nvL = nvDefine({LShape});
        const QByteArray downloadL = bytes({0x1D, 0x2A, 0x01, 0x01}) + LShape.columns;
        const QStringList normal = expectedArt(48, 8, {{0, 6, "#"}, {7, 7, "########"}});
        const QStringList doubleWidth = expectedArt(48, 8, {{0, 6, "##"}, {7, 7, "################"}});
        const QStringList doubleHeight = expectedArt(48, 16, {{0, 13, "#"}, {14, 15, "########"}});
        const QStringList quadruple = expectedArt(48, 16, {{0, 13, "##"}, {14, 15, "################"}});

        QTest::newRow("FS p mode 1") << nvL + bytes({0x1C, 0x70, 1, 1}) + Cut << doubleWidth;
        QTest::newRow("FS p mode 2") << nvL + bytes({0x1C, 0x70, 1, 2}) + Cut << doubleHeight;
        QTest::newRow("FS p mode '0'") << nvL + bytes({0x1C, 0x70, 1, '0'}) + Cut << normal;
        QTest::newRow("FS p mode '3'") << nvL + bytes({0x1C, 0x70, 1, '3'}) + Cut << quadruple;
        QTest::newRow("GS / mode 0") << downloadL + bytes({0x1D, 0x2F, 0}) + Cut << normal;
        QTest::newRow("GS / mode 1") << downloadL + bytes({0x1D, 0x2F, 1}) + Cut << doubleWidth;
        QTest::newRow("GS / mode 2") << downloadL + bytes({0x1D, 0x2F, 2}) + Cut << doubleHeight;
        QTest::newRow("GS / mode 3") << downloadL + bytes({0x1D, 0x2F, 3}) + Cut << quadruple;
        QTest::newRow("ESC m cuts too") << downloadL + bytes({0x1D, 0x2F, 0, 0x1B, 0x6D}) << normal;
    }

    void printsInEveryMode()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        NvStore nv;
        const Run run = print(nv, stream, paper(48));
        QCOMPARE(run.receipts.size(), 1);
        QVERIFY(run.receipts[0].cut);
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(run.report.warnings, 0);
    }

    void textWrapsAtThePaperEdge()
    {
        NvStore nv;
        // Four cells fit on 48 dots; the fifth dash starts the next line.
        const Run run = print(nv, "-----\n" + Cut, paper(48));
        QCOMPARE(run.receipts.size(), 1);
        const QStringList expected = expectedArt(48, 60,
                                                 {
                                                     {8, 9, ".##########..##########..##########..##########"},
                                                     {38, 39, ".##########"},
                                                 });
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void textWaitingForALineFeedPrintsBeforeAnImageOrACut()
    {
        NvStore nv;
        print(nv, nvDefine({LShape}));
        const Run run = print(nv, "-" + bytes({0x1C, 0x70, 1, 0}) + "-" + Cut, paper(48));
        QCOMPARE(run.receipts.size(), 1);
        const QStringList expected =
            expectedArt(48, 68, {{8, 9, ".##########"}, {30, 36, "#"}, {37, 37, "########"}, {46, 47, ".##########"}});
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const QList<PrinterEvent> warnings = run.report.eventsOf(K::Warning);
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings[0].offset, 1);
        QCOMPARE(warnings[1].offset, 6);
    }

    void imageWiderThanThePaperIsCutAndReported()
    {
        NvStore nv;
        // 64 x 8: column 0 all black, column 63 all black. Double width makes it 128 dots.
        BitImage wide(64, 8);
        wide.columns[0] = char(0xFF);
        wide.columns[63] = char(0xFF);
        const Run run = print(nv, nvDefine({wide}) + bytes({0x1C, 0x70, 1, 0, 0x1C, 0x70, 1, 1}) + Cut, paper(48));
        QCOMPARE(run.receipts.size(), 1);
        const QStringList expected = expectedArt(48, 16, {{0, 7, "#"}, {8, 15, "##"}});
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const QList<PrinterEvent> warnings = run.report.eventsOf(K::Warning);
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings[0].offset, 71);
        QCOMPARE(warnings[1].offset, 75);
        QVERIFY(warnings[0].text.contains(QStringLiteral("64 dots wide")));
        QVERIFY(warnings[1].text.contains(QStringLiteral("128 dots wide")));
        QVERIFY(warnings[1].text.contains(QStringLiteral("paper edge")));
    }

    void unknownBytesAreReportedWithOffsets_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<qint64>>("runOffsets");
        QTest::addColumn<QList<qint64>>("runLengths");
        QTest::addColumn<QString>("shown");

        QTest::newRow("bell inside text") << QByteArray("A\aB\n") << QList<qint64>{1} << QList<qint64>{1}
                                          << QStringLiteral("1 byte not understood: 07");
        QTest::newRow("control bytes in a row")
            << bytes({'x', 0x00, 0x7F, 0x01, '\n'}) << QList<qint64>{1} << QList<qint64>{3}
            << QStringLiteral("3 bytes not understood: 00 7F 01");
        QTest::newRow("vertical tab") << QByteArray("AB\v\nCD\v\n") << QList<qint64>{2, 6} << QList<qint64>{1, 1}
                                      << QStringLiteral("1 byte not understood: 0B");
        QTest::newRow("unknown ESC command") << bytes({'a', 0x1B, 0x71, 0x01, 'b'}) << QList<qint64>{1}
                                             << QList<qint64>{3} << QStringLiteral("3 bytes not understood: 1B 71 01");
        QTest::newRow("GS z between commands")
            << bytes({0x1D, 0x7A, 0x00, 0x1B, 0x40, 0x1C, 0x22}) << QList<qint64>{0, 5} << QList<qint64>{3, 2}
            << QStringLiteral("3 bytes not understood: 1D 7A 00");
        QTest::newRow("ESC c without its 5") << bytes({0x1B, 0x63, 0x33, 0x01}) << QList<qint64>{0} << QList<qint64>{4}
                                             << QStringLiteral("4 bytes not understood: 1B 63 33 01");
        QTest::newRow("long run shows its first 16 bytes")
            << QByteArray(40, '\x01') << QList<qint64>{0} << QList<qint64>{40}
            << QStringLiteral("40 bytes not understood: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 ...");
    }

    void unknownBytesAreReportedWithOffsets()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<qint64>, runOffsets);
        QFETCH(QList<qint64>, runLengths);
        QFETCH(QString, shown);
        NvStore nv;
        const Run run = print(nv, stream);
        const QList<PrinterEvent> unknown = run.report.eventsOf(K::NotUnderstood);
        QList<qint64> gotOffsets;
        QList<qint64> gotLengths;
        qint64 total = 0;
        for (const PrinterEvent& e : unknown) {
            gotOffsets.append(e.offset);
            gotLengths.append(e.length);
            total += e.length;
        }
        QCOMPARE(gotOffsets, runOffsets);
        QCOMPARE(gotLengths, runLengths);
        QCOMPARE(run.report.unknownBytes, total);
        QCOMPARE(unknown[0].text, shown);
        QVERIFY(run.report.text().contains(shown));
    }

    void nvImagesSurviveARestart()
    {
        TestWorkFolder folder;
        const QString nvFolder = folder.filePath(QStringLiteral("NV [1] ä"));
        const BitImage second = image(16, 8, "80000000000000001800000000000001");
        {
            NvStore nv;
            QVERIFY(nv.open(nvFolder));
            const Run run = print(nv, nvDefine({LShape, second}));
            QCOMPARE(run.report.nvWrites, 1);
            // The same folder cannot serve a second printer at once.
            NvStore other;
            QString error;
            QVERIFY(!other.open(nvFolder, &error));
            QVERIFY(error.contains(QStringLiteral("another virtual printer")));
        }
        NvStore restarted;
        QVERIFY(restarted.open(nvFolder));
        QVERIFY(restarted.damage().isEmpty());
        QCOMPARE(restarted.images().size(), 2);
        QVERIFY(restarted.images()[0] == LShape);
        QVERIFY(restarted.images()[1] == second);
        QCOMPARE(restarted.totalWrites(), 1);

        const Run run = print(restarted, bytes({0x1C, 0x70, 1, 0}) + Cut, paper(48));
        QCOMPARE(run.receipts.size(), 1);
        const QString difference =
            artDifference(art(run.receipts[0].image), expectedArt(48, 8, {{0, 6, "#"}, {7, 7, "########"}}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void damagedNvFileIsMovedAsideAndMemoryStartsEmpty()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("images.bin"), "QMNV\x01\x02 not images");
        NvStore nv;
        QVERIFY(nv.open(folder.path()));
        QVERIFY(nv.images().isEmpty());
        QVERIFY(nv.damage().contains(QStringLiteral("images.bin.damaged")));
        QCOMPARE(folder.read(QStringLiteral("images.bin.damaged")), QByteArray("QMNV\x01\x02 not images"));
        QVERIFY(!folder.exists(QStringLiteral("images.bin")));
    }

    void nvMemoryThatCannotBeKeptIsReported()
    {
        TestWorkFolder folder;
        BitImage wide(64, 8);
        wide.columns.fill('\x81');
        {
            NvStore nv;
            QVERIFY(nv.open(folder.path()));
            Run run;
            {
                // The images file takes 74 bytes; the disk takes 20.
                FileSizeLimit limit(20);
                run = print(nv, nvDefine({wide}));
            }
            // The printer has the images; only the copy for a restart is missing.
            QCOMPARE(nv.images().size(), 1);
            const QList<PrinterEvent> warnings = run.report.eventsOf(K::Warning);
            QCOMPARE(warnings.size(), 1);
            QVERIFY(warnings[0].text.contains(QStringLiteral("could not be kept")));
        }
        NvStore restarted;
        QVERIFY(restarted.open(folder.path()));
        QVERIFY(restarted.images().isEmpty());
        QVERIFY(restarted.damage().isEmpty());
    }

    void nvClearNeedsTheKey_data()
    {
        QTest::addColumn<QByteArray>("configuredKey");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<K>("kind");

        QTest::newRow("right key") << QByteArray() << Key << true << K::Done;
        QTest::newRow("wrong key") << QByteArray() << QByteArray("WRONG-KEY-WRONG-KEY") << false << K::Refused;
        QTest::newRow("key with one letter changed")
            << QByteArray() << QByteArray("ORVANE-NV-CLEAR-KEZ") << false << K::Refused;
        QTest::newRow("configured key") << QByteArray("SHOP-7") << QByteArray("SHOP-7") << true << K::Done;
        QTest::newRow("default key where another is configured")
            << QByteArray("SHOP-7") << Key.left(6) << false << K::Refused;
    }

    void nvClearNeedsTheKey()
    {
        QFETCH(QByteArray, configuredKey);
        QFETCH(QByteArray, sent);
        QFETCH(bool, cleared);
        QFETCH(K, kind);

        VirtualPrinterOptions options;
        if (!configuredKey.isEmpty())
            options.nvClearKey = configuredKey;
        NvStore nv;
        print(nv, nvDefine({LShape}));
        // As the program sends it: the confirmation line, nine line feeds, ESC Z and the key; text
        // after it shows that the stream stays in step.
        const QByteArray stream =
            "NV BitImage area is cleared." + QByteArray(9, '\n') + bytes({0x1B, 0x5A}) + sent + "OK\n";
        const Run run = print(nv, stream, options);

        QCOMPARE(nv.images().isEmpty(), cleared);
        const QList<PrinterEvent> events = run.report.events;
        QCOMPARE(kinds(run.report), (QList<K>{K::Done, kind, K::Done, K::Done}));
        QCOMPARE(events[1].offset, 37);
        QCOMPARE(events[1].length, 2 + sent.size());
        QCOMPARE(events[2].text, QStringLiteral("text: 2 characters, 1 line feed: \"OK\\n\""));
        QCOMPARE(run.report.nvWrites, cleared ? 1 : 0);
        // Neither the key nor what came in its place is shown, as text or as hex.
        const QString text = run.report.text();
        for (const QByteArray& secret : {Key, sent, configuredKey}) {
            if (secret.isEmpty())
                continue;
            QVERIFY2(!text.contains(QString::fromLatin1(secret)), qPrintable(text));
            QVERIFY2(!text.contains(QString::fromLatin1(secret.left(3).toHex(' ').toUpper())), qPrintable(text));
        }
    }

    void nvClearCutShortClearsNothingAndShowsNothing()
    {
        NvStore nv;
        print(nv, nvDefine({LShape}));
        const Run run = print(nv, bytes({0x1B, 0x5A}) + Key.left(18));
        QCOMPARE(nv.images().size(), 1);
        QVERIFY(run.report.cutShort);
        QCOMPARE(run.report.events.size(), 1);
        QCOMPARE(run.report.events[0].kind, K::CutShort);
        QCOMPARE(run.report.events[0].length, 20);
        QVERIFY(!run.report.text().contains(QStringLiteral("ORVANE")));
        QVERIFY(!run.report.text().contains(QStringLiteral("4F 52 56")));
    }

    void limitsAreChecked_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("nvImagesAfter");

        // Before each row the NV memory holds one image and a download image is defined.
        auto fsq = [](int xl, int xh, int yl, int yh) {
            return bytes({0x1C, 0x71, 0x01, xl, xh, yl, yh}) +
                   QByteArray(qsizetype(xl + 256 * xh) * (yl + 256 * yh) * 8, '\0');
        };
        auto gsStar = [](int x, int y) { return bytes({0x1D, 0x2A, x, y}) + QByteArray(x * y * 8, '\0'); };

        QTest::newRow("FS q count 0") << bytes({0x1C, 0x71, 0x00}) << true << 1;
        QTest::newRow("FS q width 0") << fsq(0, 0, 1, 0) << true << 1;
        QTest::newRow("FS q width 1023") << fsq(0xFF, 0x03, 1, 0) << false << 1;
        QTest::newRow("FS q width 1024") << fsq(0x00, 0x04, 1, 0) << true << 1;
        QTest::newRow("FS q height 0") << fsq(1, 0, 0, 0) << true << 1;
        QTest::newRow("FS q height 288") << fsq(1, 0, 0x20, 0x01) << false << 1;
        QTest::newRow("FS q height 289") << fsq(1, 0, 0x21, 0x01) << true << 1;
        QTest::newRow("FS q second image too high") << bytes({0x1C, 0x71, 0x02, 1, 0, 1, 0}) + QByteArray(8, '\0') +
                                                           bytes({1, 0, 0x21, 0x01}) + QByteArray(289 * 8, '\0')
                                                    << true << 1;
        // 1023 x 288 units is 2356992 bytes, more than the NV capacity of 262144 bytes.
        QTest::newRow("FS q beyond the NV capacity") << fsq(0xFF, 0x03, 0x20, 0x01) << true << 1;
        QTest::newRow("FS q two images filling the NV capacity")
            << bytes({0x1C, 0x71, 0x02, 0x00, 0x02, 0x20, 0x00}) + QByteArray(131072, '\0') +
                   bytes({0x00, 0x02, 0x20, 0x00}) + QByteArray(131072, '\0')
            << false << 2;
        QTest::newRow("GS * width 0") << gsStar(0, 5) << true << 1;
        QTest::newRow("GS * height 0") << gsStar(5, 0) << true << 1;
        QTest::newRow("GS * height 48") << gsStar(32, 48) << false << 1;
        QTest::newRow("GS * height 49") << gsStar(1, 49) << true << 1;
        QTest::newRow("GS * 255 x 6 units") << gsStar(255, 6) << false << 1;
        QTest::newRow("GS * 33 x 47 units, 1551") << gsStar(33, 47) << true << 1;
        QTest::newRow("FS p image 0") << bytes({0x1C, 0x70, 0, 0}) << true << 1;
        QTest::newRow("FS p image not defined") << bytes({0x1C, 0x70, 2, 0}) << true << 1;
        QTest::newRow("FS p mode 4") << bytes({0x1C, 0x70, 1, 4}) << true << 1;
        QTest::newRow("GS / mode '4'") << bytes({0x1D, 0x2F, '4'}) << true << 1;
    }

    void limitsAreChecked()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, refused);
        QFETCH(int, nvImagesAfter);

        NvStore nv;
        print(nv, nvDefine({LShape}));
        VirtualPrinter printer(nv);
        printer.feed(bytes({0x1D, 0x2A, 1, 1}) + LShape.columns);
        printer.feed(command);
        // The stream stays in step: what follows the command is read as it should be.
        printer.feed("OK\n");
        printer.feed(bytes({0x1D, 0x2F, 0}));
        printer.finish();
        const VirtualPrinterReport& report = printer.report();

        QCOMPARE(report.refused, refused ? 1 : 0);
        QCOMPARE(report.unknownBytes, 0);
        QVERIFY(!report.cutShort);
        QCOMPARE(nv.images().size(), nvImagesAfter);
        if (refused)
            QVERIFY(nv.images()[0] == LShape);
        if (refused) {
            const PrinterEvent event = report.eventsOf(K::Refused).first();
            QCOMPARE(event.offset, 12);
            QCOMPARE(event.length, command.size());
        } else if (nvImagesAfter == 1 && command.startsWith(bytes({0x1C, 0x71}))) {
            QVERIFY(!(nv.images()[0] == LShape));
        }
        QString after;
        bool printed = false;
        for (const PrinterEvent& event : report.events) {
            if (event.offset == 12 + command.size())
                after = event.text;
            // A refused GS * leaves the download image as it was.
            printed = printed || event.text.startsWith(QStringLiteral("GS / 0: download image printed"));
        }
        QCOMPARE(after, QStringLiteral("text: 2 characters, 1 line feed: \"OK\\n\""));
        QVERIFY(printed);
    }

    void initialiseDropsWaitingTextAndTheDownloadImage()
    {
        NvStore nv;
        const Run run = print(nv,
                              bytes({0x1D, 0x2A, 1, 1}) + LShape.columns + "AB" + bytes({0x1B, 0x40}) +
                                  bytes({0x1D, 0x2F, 0}) + "\n" + Cut,
                              paper(48));
        QCOMPARE(run.receipts.size(), 1);
        // Only the line feed: no characters, no image.
        QCOMPARE(art(run.receipts[0].image), expectedArt(48, 30, {}));
        QCOMPARE(run.report.events[2].text,
                 QStringLiteral("ESC @: printer initialised, 2 character(s) waiting for a line feed dropped, "
                                "download image cleared"));
        QCOMPARE(run.report.events[3].kind, K::Refused);
    }

    void streamEndWithoutCutGivesAnUnfinishedReceipt()
    {
        NvStore nv;
        const Run run = print(nv, QByteArray("-\n") + Cut + "-\nAB", paper(48));
        QCOMPARE(run.receipts.size(), 2);
        QVERIFY(run.receipts[0].cut);
        QVERIFY(!run.receipts[1].cut);
        QCOMPARE(run.receipts[1].image.height(), 30);
        const QList<PrinterEvent> warnings = run.report.eventsOf(K::Warning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings[0].text.contains(QStringLiteral("2 character(s) waiting for a line feed")));
        QCOMPARE(run.report.receipts, 2);
    }

    void cutWithNothingPrintedMakesNoReceipt()
    {
        NvStore nv;
        const Run run = print(nv, Cut + Cut);
        QVERIFY(run.receipts.isEmpty());
        QCOMPARE(run.report.receipts, 0);
        QCOMPARE(run.report.events.size(), 2);
    }

    void streamCutShortAtEveryOffset()
    {
        // Every command the printer knows, with an NV batch of two images and the right key.
        const QByteArray full = nvDefine({LShape, image(16, 8, "80000000000000001800000000000001")}) +
                                "\nNV BitImage = 1\n" + bytes({0x1C, 0x70, 1, 0, 0x1C, 0x70, 2, 3}) +
                                bytes({0x1D, 0x2A, 1, 1}) + LShape.columns + bytes({0x1D, 0x2F, 2}) +
                                bytes({0x1B, 0x40, 0x07}) + bytes({0x1B, 0x5A}) + Key + "\n" + Cut +
                                bytes({0x1B, 0x6D});
        // Offsets where a command ends and the next begins.
        const QList<int> boundaries{0,  35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,  46,  47, 48,
                                    49, 50, 51, 52, 56, 60, 72, 75, 77, 78, 99, 100, 102, 104};
        QCOMPARE(full.size(), 104);

        NvStore reference;
        const Run whole = print(reference, full);
        QCOMPARE(whole.report.refused, 0);
        QCOMPARE(whole.report.unknownBytes, 1);
        QCOMPARE(whole.receipts.size(), 1);

        for (int length = 0; length <= full.size(); ++length) {
            NvStore nv;
            const Run run = print(nv, full.left(length));
            QCOMPARE(run.report.bytes, length);
            QCOMPARE(run.report.cutShort, !boundaries.contains(length));
            QVERIFY(!run.report.text().contains(QStringLiteral("ORVANE")));
            // The NV memory changes only with a whole FS q.
            QCOMPARE(nv.images().size(), length >= 35 && length < 99 ? 2 : 0);

            // Split in two at any offset, the stream prints as it does in one piece.
            NvStore splitNv;
            VirtualPrinter split(splitNv);
            split.feed(full.left(length));
            split.feed(full.mid(length));
            split.finish();
            QCOMPARE(split.report().text(), whole.report.text());
            const QList<Receipt> receipts = split.takeReceipts();
            QCOMPARE(receipts.size(), whole.receipts.size());
            QCOMPARE(receipts[0].image, whole.receipts[0].image);
        }
    }

    void hugeCountsStayBounded()
    {
        NvStore nv;
        VirtualPrinter printer(nv);
        // 255 images announced, the first 1023 x 288 units: refused at once, its data only counted.
        printer.feed(bytes({0x1C, 0x71, 0xFF, 0xFF, 0x03, 0x20, 0x01}));
        const QByteArray zeros(1 << 20, '\0');
        for (int i = 0; i < 2; ++i)
            printer.feed(zeros);
        printer.finish();
        QVERIFY(printer.report().cutShort);
        QCOMPARE(printer.report().bytes, 7 + 2 * (1 << 20));
        QVERIFY(printer.report().events.last().text.contains(QStringLiteral("in image 1 of 255")));
        QVERIFY(nv.images().isEmpty());
    }

    void endlessPaperIsCutAtTheBound()
    {
        NvStore nv;
        // 2000 line feeds of 30 dots fill 60000 dots; the next one starts a new receipt.
        const Run run = print(nv, QByteArray(2001, '\n'), paper(48));
        QCOMPARE(run.receipts.size(), 2);
        QCOMPARE(run.receipts[0].image.height(), VirtualPrinter::MaxReceiptHeight);
        QVERIFY(run.receipts[0].cut);
        QCOMPARE(run.receipts[1].image.height(), 30);
        QVERIFY(!run.receipts[1].cut);
        const QList<PrinterEvent> warnings = run.report.eventsOf(K::Warning);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings[0].offset, 2000);
    }

    void manyNvWritesAreWarnedOf()
    {
        TestTime time;
        TestWorkFolder folder;
        auto nv = std::make_unique<NvStore>(time.function());
        QVERIFY(nv->open(folder.path()));
        for (int write = 1; write <= 10; ++write) {
            const Run run = print(*nv, nvDefine({LShape}));
            const QList<PrinterEvent> warnings = run.report.eventsOf(K::Warning);
            QCOMPARE(warnings.size(), write >= 10 ? 1 : 0);
            QVERIFY(run.report.events[0].text.contains(QStringLiteral("NV write %1 in the last 24 hours").arg(write)));
            time.now = time.now.addSecs(60 * 60);
        }
        // The write times are kept with the images: a restart still counts them.
        nv.reset();
        nv = std::make_unique<NvStore>(time.function());
        QVERIFY(nv->open(folder.path()));
        QCOMPARE(nv->writesInLastDay(), 10);
        QCOMPARE(nv->totalWrites(), 10);
        // A clear is an NV write too.
        const Run clear = print(*nv, bytes({0x1B, 0x5A}) + Key);
        QCOMPARE(clear.report.eventsOf(K::Warning).size(), 1);
        QCOMPARE(nv->writesInLastDay(), 11);
        // More than a day later none of them counts.
        time.now = time.now.addSecs(30 * 60 * 60);
        QCOMPARE(nv->writesInLastDay(), 0);
        QCOMPARE(print(*nv, nvDefine({LShape})).report.eventsOf(K::Warning).size(), 0);
        QCOMPARE(nv->totalWrites(), 12);
    }

    // Many short receipts: the first ones are drawn, the rest counted in the report.
    void receiptsBeyondTheLimitAreCountedNotDrawn_data()
    {
        QTest::addColumn<int>("most"); // -1: the default
        QTest::addColumn<int>("cuts");
        QTest::addColumn<int>("drawn");
        // Each stream ends with an unfinished receipt after its cuts.
        QTest::newRow("the default, 1201 receipts") << -1 << 1200 << 1000;
        QTest::newRow("3 of 6") << 3 << 5 << 3;
        QTest::newRow("all 6 with a limit of 6") << 6 << 5 << 6;
        QTest::newRow("none drawn") << 0 << 4 << 0;
    }

    void receiptsBeyondTheLimitAreCountedNotDrawn()
    {
        QFETCH(int, most);
        QFETCH(int, cuts);
        QFETCH(int, drawn);
        NvStore nv;
        VirtualPrinterOptions options = paper(48);
        if (most >= 0)
            options.maxReceipts = most;
        QByteArray stream;
        for (int i = 0; i < cuts; ++i)
            stream += "A\n" + Cut;
        stream += "B\n"; // and an unfinished one

        const Run run = print(nv, stream, options);

        QCOMPARE(run.receipts.size(), drawn);
        QCOMPARE(run.report.receipts, drawn);
        QCOMPARE(run.report.receipts + run.report.receiptsNotDrawn, cuts + 1);
        for (const Receipt& receipt : run.receipts)
            QCOMPARE(receipt.image.height(), 30);
        const QString text = run.report.text();
        if (run.report.receiptsNotDrawn > 0) {
            QVERIFY2(text.contains(QStringLiteral("%1 receipt(s) and %2 more not drawn")
                                       .arg(run.report.receipts)
                                       .arg(run.report.receiptsNotDrawn)),
                     qPrintable(text.right(200)));
        } else {
            QVERIFY(!text.contains(QStringLiteral("not drawn")));
        }
    }

    // A receipt past the limit is measured as if drawn, its lines as high as drawn ones: eight-times
    // high characters without line spacing reach the receipt's bound at the same byte either way.
    void receiptsNotDrawnAreMeasuredAsDrawn()
    {
        QByteArray stream = bytes({0x1B, 0x33, 0x00, 0x1D, 0x21, 0x77}); // ESC 3 0, GS ! 0x77
        for (int i = 0; i < 320; ++i)
            stream += "A\n";
        stream += Cut;
        NvStore nv;
        VirtualPrinterOptions none = paper(576);
        none.maxReceipts = 0;

        const Run drawn = print(nv, stream, paper(576));
        const Run counted = print(nv, stream, none);

        const QList<PrinterEvent> warnings = drawn.report.eventsOf(K::Warning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].text.contains(QStringLiteral("reached")), qPrintable(warnings[0].text));
        QCOMPARE(drawn.receipts.size(), 2);
        const QList<PrinterEvent> alike = counted.report.eventsOf(K::Warning);
        QCOMPARE(alike.size(), 1);
        QCOMPARE(alike[0].offset, warnings[0].offset);
        QCOMPARE(alike[0].text, warnings[0].text);
        QCOMPARE(counted.report.receiptsNotDrawn, 2);
    }

    // Numbering goes on after the receipts already in the folder, whatever their numbers.
    void receiptNumbersGoOnAfterTheLargest_data()
    {
        QTest::addColumn<QStringList>("there");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty folder") << QStringList{} << "receipt-0001.png";
        QTest::newRow("after 0041") << QStringList{"receipt-0041.png", "receipt-0007.png"} << "receipt-0042.png";
        QTest::newRow("after the largest 32-bit number")
            << QStringList{"receipt-2147483647.png"} << "receipt-2147483648.png";
        QTest::newRow("a number too large to go on from")
            << QStringList{"receipt-0002.png", "receipt-99999999999999999999.png"} << "receipt-0003.png";
    }

    void receiptNumbersGoOnAfterTheLargest()
    {
        QFETCH(QStringList, there);
        QFETCH(QString, next);
        TestWorkFolder folder;
        for (const QString& name : there)
            folder.write(name, "old");
        ReceiptFolder receipts(folder.path());
        QVERIFY(receipts.open());
        Receipt receipt;
        receipt.image = QImage(8, 8, QImage::Format_Mono);
        receipt.image.fill(0);
        QString error;
        QCOMPARE(receipts.write(receipt, &error), folder.filePath(next));
        for (const QString& name : there)
            QCOMPARE(folder.read(name), QByteArray("old"));
    }

    void rendersAStreamFile()
    {
        TestWorkFolder folder;
        const QString streamName = QStringLiteral("Output [shop 1] ä.Bin");
        folder.write(streamName, nvDefine({LShape}) + bytes({0x1C, 0x70, 1, 0}) + Cut + "-\n");
        const QString out = folder.filePath(QStringLiteral("out put"));
        VirtualPrinterOptions options = paper(48);

        RenderResult first = RenderStreamFile(folder.filePath(streamName), out, options);
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.receipts, (QStringList{out + QStringLiteral("/receipt-0001.png"),
                                              out + QStringLiteral("/receipt-0002-unfinished.png")}));
        QImage written(first.receipts[0]);
        QCOMPARE(art(written), expectedArt(48, 8, {{0, 6, "#"}, {7, 7, "########"}}));
        QCOMPARE(first.report.receipts, 2);

        // A second render goes on numbering and finds the NV image kept from the first.
        folder.write(streamName, bytes({0x1C, 0x70, 1, 3}) + Cut);
        RenderResult second = RenderStreamFile(folder.filePath(streamName), out, options);
        QVERIFY2(second.ok, qPrintable(second.error));
        QCOMPARE(second.receipts, QStringList{out + QStringLiteral("/receipt-0003.png")});
        QCOMPARE(QImage(second.receipts[0]).size(), QSize(48, 16));

        RenderResult missing = RenderStreamFile(folder.filePath(QStringLiteral("none.bin")), out, options);
        QVERIFY(!missing.ok);
        QVERIFY(missing.error.contains(QStringLiteral("none.bin")));
    }

    // ---- The graphics set and the answers -------------------------------------------------------

    void graphicsPrintDotForDotAtScale_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("normal") << 1 << 1 << expectedArt(24, 8, {{0, 6, "#"}, {7, 7, "########"}});
        QTest::newRow("double width") << 2 << 1 << expectedArt(24, 8, {{0, 6, "##"}, {7, 7, "################"}});
        QTest::newRow("double height") << 1 << 2 << expectedArt(24, 16, {{0, 13, "#"}, {14, 15, "########"}});
        QTest::newRow("quadruple") << 2 << 2 << expectedArt(24, 16, {{0, 13, "##"}, {14, 15, "################"}});
    }

    void graphicsPrintDotForDotAtScale()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QStringList, expected);
        NvStore nv;
        const Run run = print(nv, graphicsDefine("LG", 8, 8, LRows) + graphicsPrint("LG", x, y) + Cut, paper(24));
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.receipts.size(), 1);
        const QString difference = artDifference(art(run.receipts.first().image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void rasterPrintsInBandsDotForDot()
    {
        // 8 x 300 in two bands of 255 and 45 rows: a dot at the top, at the last row of the first
        // band and at the first row of the second.
        QByteArray rows(300, '\0');
        rows[0] = char(0x80);
        rows[254] = char(0x01);
        rows[255] = char(0x40);
        NvStore nv;
        const QByteArray stream = bytes({0x1D, 0x76, 0x30, 0, 1, 0, 0xFF, 0}) + rows.left(255) +
                                  bytes({0x1D, 0x76, 0x30, 0, 1, 0, 45, 0}) + rows.mid(255) + Cut;
        const Run run = print(nv, stream, paper(16));
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(run.receipts.size(), 1);
        QStringList expected(300, QString(16, u'.'));
        expected[0][0] = u'#';
        expected[254][7] = u'#';
        expected[255][1] = u'#';
        const QString difference = artDifference(art(run.receipts.first().image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The answers go back in order, byte for byte, however the stream is split.
    void questionsAreAnswered()
    {
        NvStore nv;
        const QByteArray stream = bytes({0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04, 0x1D, 0x72, 0x01}) +
                                  bytes({0x1D, 0x28, 0x4C, 2, 0, 0x30, 0x30}) + graphicsDefine("01", 8, 8, LRows) +
                                  bytes({0x1D, 0x28, 0x4C, 2, 0, 0x30, 0x33}) +
                                  bytes({0x1D, 0x28, 0x4C, 4, 0, 0x30, 0x40, 0x4B, 0x43}) + bytes({0x06});
        const QByteArray expected = bytes({0x12, 0x12, 0x12, 0x00}) +
                                    QByteArray("\x37\x30"
                                               "262144",
                                               8) +
                                    '\0' +
                                    QByteArray("\x37\x31"
                                               "262136",
                                               8) +
                                    '\0' +
                                    QByteArray("\x37\x72\x40"
                                               "01") +
                                    '\0';
        QList<QByteArray> oneByOne;
        for (const char c : stream)
            oneByOne.append(QByteArray(1, c));
        for (const QList<QByteArray>& pieces : {QList<QByteArray>{stream}, oneByOne}) {
            const Answering run = ask(nv, pieces);
            QCOMPARE(run.answers.toHex(' '), expected.toHex(' '));
            QCOMPARE(run.report.answers, 7);
            QCOMPARE(run.report.unknownBytes, 0);
            QCOMPARE(run.report.refused, 0);
            QVERIFY(run.report.text().contains("ACK: key code list ended"));
        }
    }

    // Forty keys a block; the next block only after ACK, the same again after NAK.
    void keyListGoesInBlocksOfForty()
    {
        NvStore nv;
        QByteArray defines;
        QByteArray allKeys;
        for (int i = 0; i < 45; ++i) {
            const QByteArray key = QByteArray::number(10 + i);
            defines += graphicsDefine(key.constData(), 8, 1, QByteArray(1, '\0'));
            allKeys += key;
        }
        const QByteArray question = bytes({0x1D, 0x28, 0x4C, 4, 0, 0x30, 0x40, 0x4B, 0x43});
        VirtualPrinter printer(nv);
        QByteArray answers;
        printer.setAnswerSink([&answers](const QByteArray& a) { answers += a; });
        printer.feed(defines + question);
        QCOMPARE(answers, QByteArray("\x37\x72\x41") + allKeys.left(80) + '\0');
        answers.clear();
        printer.feed(bytes({0x15}));
        QCOMPARE(answers, QByteArray("\x37\x72\x41") + allKeys.left(80) + '\0');
        answers.clear();
        printer.feed(bytes({0x06}));
        QCOMPARE(answers, QByteArray("\x37\x72\x40") + allKeys.mid(80) + '\0');
        answers.clear();
        printer.feed(bytes({0x06}) + "A\n");
        printer.finish();
        QCOMPARE(answers, QByteArray());
        QCOMPARE(printer.report().unknownBytes, 0);
    }

    void graphicsThatDoNotFitOrAreUnknownAreReported()
    {
        NvStore nv;
        VirtualPrinterOptions small = paper(24);
        small.nvGraphicsCapacity = 10;
        const Run run = print(nv,
                              graphicsDefine("01", 8, 8, LRows) + graphicsDefine("02", 8, 8, LRows) +
                                  graphicsPrint("02", 1, 1) + graphicsPrint("01", 1, 1) + "after\n" + Cut,
                              small);
        QCOMPARE(run.report.refused, 2);
        const QList<PrinterEvent> refused = run.report.eventsOf(K::Refused);
        QVERIFY2(refused[0].text.contains("\"02\" refused, NV graphics unchanged: 8 bytes do not fit: 2 bytes of"),
                 qPrintable(refused[0].text));
        QVERIFY2(refused[1].text.contains("no NV graphics under key \"02\"; nothing printed"),
                 qPrintable(refused[1].text));
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(int(nv.graphics().size()), 1);
    }

    void graphicsKeysSurviveARestartBesideTheBitImages()
    {
        TestWorkFolder folder;
        TestTime time;
        {
            NvStore nv(time.function());
            QVERIFY(nv.open(folder.path()));
            print(nv, nvDefine({LShape}) + graphicsDefine("AB", 8, 8, LRows) + graphicsDefine("CD", 8, 8, LRows) +
                          bytes({0x1D, 0x28, 0x4C, 4, 0, 0x30, 0x42, 'C', 'D'}));
        }
        {
            NvStore again(time.function());
            QVERIFY(again.open(folder.path()));
            QVERIFY(again.damage().isEmpty());
            QCOMPARE(again.images(), QList<BitImage>{LShape});
            QCOMPARE(int(again.graphics().size()), 1);
            QCOMPARE(again.graphics().at("AB").rows, LRows);
            QCOMPARE(again.totalWrites(), 4);
        }

        // A damaged graphics file is moved aside; the bit images stay.
        folder.write(QStringLiteral("graphics.bin"), "QMNG\x01\x05");
        NvStore damaged(time.function());
        QVERIFY(damaged.open(folder.path()));
        QVERIFY(damaged.damage().contains("NV graphics"));
        QVERIFY(damaged.graphics().empty());
        QCOMPARE(damaged.images(), QList<BitImage>{LShape});
    }

    void graphicsCutShortAndOddBodiesStayBounded_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("reported");
        QTest::newRow("GS 8 L announcing 4 GB")
            << bytes({0x1D, 0x38, 0x4C, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x43, 0x30, '0', '1', 1, 8, 0, 8, 0, 0x31}) +
                   LRows
            << QStringLiteral("cut short");
        QTest::newRow("definition whose rows do not match its size")
            << graphicsDefine("01", 16, 8, LRows) << QStringLiteral("the command carries 8 bytes");
        QTest::newRow("unknown function")
            << bytes({0x1D, 0x28, 0x4C, 3, 0, 0x30, 0x60, 0x01}) << QStringLiteral("function 96 is not understood");
        QTest::newRow("GS v 0 of no rows")
            << bytes({0x1D, 0x76, 0x30, 0, 1, 0, 0, 0}) << QStringLiteral("are beyond 1 to");
        QTest::newRow("DLE EOT 9") << bytes({0x10, 0x04, 0x09}) << QStringLiteral("n must be 1 to 4");
        QTest::newRow("empty GS ( L") << bytes({0x1D, 0x28, 0x4C, 0, 0}) << QStringLiteral("with no parameters");
    }

    void graphicsCutShortAndOddBodiesStayBounded()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, reported);
        NvStore nv;
        const Run run = print(nv, stream + "A\n");
        QVERIFY2(run.report.text().contains(reported), qPrintable(run.report.text()));
        QVERIFY(nv.graphics().empty());
    }

    void answersThatNeverComeOrAreGarbage()
    {
        NvStore nv;
        VirtualPrinterOptions never;
        never.answers = VirtualPrinterOptions::Answers::Never;
        const Answering silent = ask(nv, {bytes({0x10, 0x04, 0x01})}, never);
        QCOMPARE(silent.answers, QByteArray());
        QVERIFY(silent.report.text().contains("DLE EOT 1 (printer status: on line): not answered"));
        VirtualPrinterOptions garbage;
        garbage.answers = VirtualPrinterOptions::Answers::Garbage;
        const Answering garbled = ask(nv, {bytes({0x1D, 0x28, 0x4C, 2, 0, 0x30, 0x33})}, garbage);
        QCOMPARE(garbled.answers, QByteArray("\x37\x31zz", 4) + '\0');
    }

    // A printer answers DLE EOT n wherever its three bytes stand, image data included, and the data
    // stays as it was; DLE ENQ n there does nothing on a printer without an error. Off, only what is
    // read as a command counts.
    void realTimeCommandsAreAnsweredWhereverTheyStand_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("inData");
        QTest::addColumn<QByteArray>("answers");

        // GS ( L function 67: a 24 x 2 image whose rows hold 10 04 01, then 10 05 01 and 10 04 02.
        const QByteArray graphics =
            graphicsDefine("RT", 24, 2, bytes({0x10, 0x04, 0x01, 0x10, 0x05, 0x01})) + bytes({0x10, 0x04, 0x02});
        QTest::newRow("GS ( L data, on") << graphics << true << bytes({0x12, 0x12});
        QTest::newRow("GS ( L data, off") << graphics << false << bytes({0x12});
        // GS v 0: 3 bytes across, 2 rows.
        const QByteArray raster = bytes({0x1D, 0x76, 0x30, 0, 3, 0, 2, 0, 0x10, 0x04, 0x04, 0x10, 0x04, 0x03});
        QTest::newRow("GS v 0 data, on") << raster << true << bytes({0x12, 0x12});
        QTest::newRow("GS v 0 data, off") << raster << false << QByteArray();
        // FS q: one 8 x 8 image, its columns 10 04 01 ... and GS * the same.
        const QByteArray columns = bytes({0x10, 0x04, 0x01, 0x00, 0x10, 0x04, 0x09, 0x00});
        QTest::newRow("FS q data") << bytes({0x1C, 0x71, 1, 1, 0, 1, 0}) + columns << true << bytes({0x12});
        QTest::newRow("GS * data") << bytes({0x1D, 0x2A, 1, 1}) + columns << true << bytes({0x12});
        QTest::newRow("ESC * data") << bytes({0x1B, 0x2A, 0, 3, 0, 0x10, 0x04, 0x02}) << true << bytes({0x12});
        // Begun in the last data bytes, ended by the bytes after: the printer sees one stream.
        QTest::newRow("across the end of data")
            << bytes({0x1D, 0x76, 0x30, 0, 1, 0, 2, 0, 0x00, 0x10, 0x04, 0x01}) << true << bytes({0x12});
        QTest::newRow("n out of range in data")
            << bytes({0x1D, 0x76, 0x30, 0, 3, 0, 1, 0, 0x10, 0x04, 0x05}) << true << QByteArray();
        QTest::newRow("as a command, off") << bytes({0x10, 0x04, 0x01, 0x10, 0x05, 0x02}) << false << bytes({0x12});
    }

    void realTimeCommandsAreAnsweredWhereverTheyStand()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, inData);
        QFETCH(QByteArray, answers);
        VirtualPrinterOptions options = paper(48);
        options.realTimeInData = inData;
        QList<QByteArray> oneByOne;
        for (const char c : stream)
            oneByOne.append(QByteArray(1, c));
        for (const QList<QByteArray>& pieces : {QList<QByteArray>{stream}, oneByOne}) {
            NvStore nv;
            const Answering run = ask(nv, pieces, options);
            QCOMPARE(run.answers.toHex(' '), answers.toHex(' '));
            QCOMPARE(run.report.answers, int(answers.size()));
            QCOMPARE(run.report.refused, 0);
        }
    }

    // The image data that held the real-time bytes is stored and printed as it was.
    void imageDataHoldingRealTimeBytesPrintsDotForDot()
    {
        NvStore nv;
        const QByteArray rows = bytes({0x10, 0x04, 0x01, 0x10, 0x05, 0x01});
        const QByteArray raster = bytes({0x1D, 0x76, 0x30, 0, 3, 0, 1, 0, 0x10, 0x04, 0x02});
        const Answering run =
            ask(nv, {graphicsDefine("RT", 24, 2, rows) + graphicsPrint("RT", 1, 1) + raster + Cut}, paper(24));
        QCOMPARE(run.answers.toHex(' '), bytes({0x12, 0x12}).toHex(' '));
        QCOMPARE(nv.graphics().at("RT").rows, rows);
        QCOMPARE(run.receipts.size(), 1);
        // 10 04 01 / 10 05 01 / 10 04 02: dots 3, 13 and 23; 3, 13, 15 and 23; 3, 13 and 22.
        QCOMPARE(art(run.receipts[0].image),
                 (QStringList{QStringLiteral("...#.........#.........#"), QStringLiteral("...#.........#.#.......#"),
                              QStringLiteral("...#.........#........#.")}));
        QVERIFY2(run.report.text().contains("DLE EOT 1 (printer status: on line), inside another command's bytes: "
                                            "answered 12"),
                 qPrintable(run.report.text()));
        QVERIFY(run.report.text().contains("DLE ENQ 1, inside another command's bytes: no error to recover from"));
    }

    // DLE EOT 1 to 4, automatic status and GS r in each state the sensors can be in.
    void statusFollowsTheCondition_data()
    {
        using C = VirtualPrinterOptions::Condition;
        QTest::addColumn<C>("condition");
        QTest::addColumn<QByteArray>("realTime");
        QTest::addColumn<QByteArray>("statusBack");
        QTest::addColumn<QByteArray>("paperStatus");
        QTest::newRow("ready") << C::Ready << bytes({0x12, 0x12, 0x12, 0x12}) << bytes({0x10, 0, 0, 0})
                               << bytes({0x00});
        QTest::newRow("cover open") << C::CoverOpen << bytes({0x1A, 0x16, 0x12, 0x12}) << bytes({0x38, 0, 0, 0})
                                    << QByteArray();
        QTest::newRow("paper end") << C::PaperEnd << bytes({0x1A, 0x32, 0x12, 0x7E}) << bytes({0x18, 0, 0x0F, 0})
                                   << QByteArray();
        QTest::newRow("off-line") << C::Offline << bytes({0x1A, 0x12, 0x12, 0x12}) << bytes({0x18, 0, 0, 0})
                                  << QByteArray();
    }

    void statusFollowsTheCondition()
    {
        QFETCH(VirtualPrinterOptions::Condition, condition);
        QFETCH(QByteArray, realTime);
        QFETCH(QByteArray, statusBack);
        QFETCH(QByteArray, paperStatus);
        NvStore nv;
        VirtualPrinterOptions options = paper(48);
        options.condition = condition;
        options.automaticStatusBack = true;
        VirtualPrinter printer(nv, options);
        QByteArray answers;
        printer.setAnswerSink([&answers](const QByteArray& a) { answers += a; });
        printer.hostConnected();
        QCOMPARE(answers.toHex(' '), statusBack.toHex(' '));
        answers.clear();
        // Text and a cut between the questions: printed only when the printer is ready.
        printer.feed(bytes({0x10, 0x04, 0x01, 0x10, 0x04, 0x02}) + "A\n" + Cut +
                     bytes({0x10, 0x04, 0x03, 0x10, 0x04, 0x04, 0x1D, 0x72, 0x01}));
        printer.finish();
        QCOMPARE(answers.toHex(' '), (realTime + paperStatus).toHex(' '));
        const bool ready = condition == VirtualPrinterOptions::Condition::Ready;
        QCOMPARE(printer.takeReceipts().size(), ready ? 1 : 0);
        QCOMPARE(printer.report().heldBytes, ready ? 0 : 19);
    }

    // GS a n: the status at once when any item is chosen, then on each change of a chosen item.
    void automaticStatusBackFollowsGsA_data()
    {
        using C = VirtualPrinterOptions::Condition;
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<C>>("changes");
        QTest::addColumn<QByteArray>("answers");
        QTest::newRow("all items") << 15 << QList<C>{C::CoverOpen, C::Ready, C::PaperEnd}
                                   << bytes({0x10, 0, 0, 0, 0x38, 0, 0, 0, 0x10, 0, 0, 0, 0x18, 0, 0x0F, 0});
        QTest::newRow("off") << 0 << QList<C>{C::CoverOpen} << QByteArray();
        QTest::newRow("undefined bits only") << 0xF0 << QList<C>{C::PaperEnd} << QByteArray();
        // Paper sensor only: a cover opened is no change it watches; the paper running out is.
        QTest::newRow("paper sensor only")
            << 8 << QList<C>{C::CoverOpen, C::PaperEnd} << bytes({0x10, 0, 0, 0, 0x18, 0, 0x0F, 0});
        QTest::newRow("on-line only") << 2 << QList<C>{C::Offline, C::Offline, C::Ready}
                                      << bytes({0x10, 0, 0, 0, 0x18, 0, 0, 0, 0x10, 0, 0, 0});
    }

    void automaticStatusBackFollowsGsA()
    {
        QFETCH(int, n);
        QFETCH(QList<VirtualPrinterOptions::Condition>, changes);
        QFETCH(QByteArray, answers);
        NvStore nv;
        VirtualPrinter printer(nv, paper(48));
        QByteArray got;
        printer.setAnswerSink([&got](const QByteArray& a) { got += a; });
        printer.hostConnected(); // off by default: nothing
        printer.feed(bytes({0x1D, 0x61, n}));
        for (const VirtualPrinterOptions::Condition c : changes)
            printer.setCondition(c);
        printer.finish();
        QCOMPARE(got.toHex(' '), answers.toHex(' '));
        QCOMPARE(printer.report().unknownBytes, 0);
    }

    void listenAddressIsParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");

        QTest::newRow("default") << QStringLiteral("127.0.0.1:9100") << true << QStringLiteral("127.0.0.1") << 9100;
        QTest::newRow("any port") << QStringLiteral("0.0.0.0:0") << true << QStringLiteral("0.0.0.0") << 0;
        QTest::newRow("localhost") << QStringLiteral("localhost:9101") << true << QStringLiteral("127.0.0.1") << 9101;
        QTest::newRow("IPv6") << QStringLiteral("[::1]:9100") << true << QStringLiteral("::1") << 9100;
        QTest::newRow("no port") << QStringLiteral("127.0.0.1") << false << QString() << 0;
        QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << false << QString() << 0;
        QTest::newRow("signed port") << QStringLiteral("127.0.0.1:+80") << false << QString() << 0;
        QTest::newRow("host name") << QStringLiteral("printer.local:9100") << false << QString() << 0;
    }

    void listenAddressIsParsed()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, address);
        QFETCH(int, port);
        QHostAddress parsedAddress;
        quint16 parsedPort = 1;
        QString error;
        QCOMPARE(ParseListenAddress(text, &parsedAddress, &parsedPort, &error), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(parsedAddress, QHostAddress(address));
        QCOMPARE(int(parsedPort), port);
    }

    void listenRangeIsParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "address first last", or the error

        QTest::newRow("one port") << "127.0.0.1:9100"
                                  << "127.0.0.1 9100 9100";
        QTest::newRow("any port") << "127.0.0.1:0"
                                  << "127.0.0.1 0 0";
        QTest::newRow("range") << "127.0.0.1:9100-9299"
                               << "127.0.0.1 9100 9299";
        QTest::newRow("range of one") << "localhost:9100-9100"
                                      << "127.0.0.1 9100 9100";
        QTest::newRow("IPv6 range") << "[::1]:9100-9101"
                                    << "::1 9100 9101";
        QTest::newRow("upside down") << "127.0.0.1:9299-9100"
                                     << "\"9299-9100\": give the first and the last port, from 1 to 65535, the first "
                                        "not above the last";
        QTest::newRow("from 0") << "127.0.0.1:0-10"
                                << "\"0-10\": give the first and the last port, from 1 to 65535, the first not above "
                                   "the last";
        QTest::newRow("last too big") << "127.0.0.1:9100-70000"
                                      << "\"70000\" is no port from 1 to 65535";
        QTest::newRow("no last") << "127.0.0.1:9100-"
                                 << "\"\" is no port from 1 to 65535";
        QTest::newRow("too many") << "127.0.0.1:9000-10000"
                                  << "\"9000-10000\" are 1001 ports; at most 1000 printers "
                                     "at once";
    }
    void listenRangeIsParsed()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QHostAddress address;
        quint16 first = 1;
        quint16 last = 1;
        QString error;
        const QString got = ParseListenRange(text, &address, &first, &last, &error)
                                ? QStringLiteral("%1 %2 %3").arg(address.toString()).arg(first).arg(last)
                                : error;
        QCOMPARE(got, expected);
    }

    void idleConnectionsAreClosedAndNeverHoldUpARealSend()
    {
        TestWorkFolder folder;
        VirtualPrinterServer server(paper(48));
        server.setIdleTimeout(3);
        QVERIFY(server.start(folder.path(), QHostAddress::LocalHost, 0));
        QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);

        // All places but one taken by connections that never send a byte.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < VirtualPrinterServer::MaxConnections - 1; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
        }
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), VirtualPrinterServer::MaxConnections - 1, 2500);

        // A real send is served at once beside them.
        send(server.port(), "-\n" + Cut);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        const ConnectionReport real = finished[0][0].value<ConnectionReport>();
        QCOMPARE(real.bytes, 4);
        QCOMPARE(real.receipts.size(), 1);
        QVERIFY(real.problems.isEmpty());

        // Then the idle ones go, each reported.
        QVERIFY2(clock.elapsed() < 2500, "the real send waited for the idle ones");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), VirtualPrinterServer::MaxConnections, 10000);
        QCOMPARE(server.openConnections(), 0);
        QVERIFY2(clock.elapsed() >= 2900, "closed before the timeout");
        const ConnectionReport quiet = finished[1][0].value<ConnectionReport>();
        QCOMPARE(quiet.bytes, 0);
        QCOMPARE(quiet.problems, QStringList{QStringLiteral("closed after 3 seconds without data")});
        QVERIFY(quiet.text().contains(QStringLiteral(", 0 bytes\n")));
        QTRY_COMPARE_WITH_TIMEOUT(idle.front()->state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void serverPrintsWhatAConnectionSends()
    {
        TestWorkFolder folder;
        VirtualPrinterServer server;
        QString error;
        QVERIFY2(server.start(folder.path(), QHostAddress::LocalHost, 0, &error), qPrintable(error));
        QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);
        QSignalSpy written(&server, &VirtualPrinterServer::receiptWritten);

        // The batch on one connection, the print on the next, as the program sends them.
        send(server.port(), nvDefine({LShape}));
        QVERIFY(finished.wait(5000));
        send(server.port(), bytes({0x0A}) + "NV BitImage = 1" + bytes({0x0A, 0x1C, 0x70, 1, 0, 0x0A, 0x0A}) +
                                QByteArray(11, '\n') + Cut);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);

        const ConnectionReport report = finished[1][0].value<ConnectionReport>();
        QCOMPARE(report.number, 2);
        QVERIFY(report.peer.startsWith(QStringLiteral("127.0.0.1:")));
        QCOMPARE(report.receipts, QStringList{folder.filePath(QStringLiteral("receipt-0001.png"))});
        QCOMPARE(written.size(), 1);
        QCOMPARE(report.report.refused, 0);
        QVERIFY(report.text().contains(QStringLiteral("NV image 1 printed")));

        // The caption line, then the image under it.
        const QStringList dots = art(QImage(report.receipts[0]));
        QCOMPARE(dots.size(), 30 + 30 + 8 + 13 * 30);
        QVERIFY(dots.mid(30, 30).join(QString()).contains(QLatin1Char('#')));
        QCOMPARE(dots.mid(60, 8), expectedArt(576, 8, {{0, 6, "#"}, {7, 7, "########"}}));
        server.stop();
    }

    void serverServesConnectionsSideBySide()
    {
        TestWorkFolder folder;
        VirtualPrinterServer server(paper(48));
        QVERIFY(server.start(folder.path(), QHostAddress::LocalHost, 0));
        QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);

        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 3; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(sockets.back()->waitForConnected(5000));
        }
        // Interleaved halves; each connection has its own paper.
        for (int i = 0; i < 3; ++i) {
            sockets[size_t(i)]->write(QByteArray(i + 1, '-'));
            QVERIFY(sockets[size_t(i)]->waitForBytesWritten(5000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 3, 5000);
        for (int i = 2; i >= 0; --i) {
            sockets[size_t(i)]->write("\n" + Cut);
            sockets[size_t(i)]->disconnectFromHost();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 5000);
        QStringList texts;
        for (const QList<QVariant>& signal : finished) {
            const ConnectionReport report = signal[0].value<ConnectionReport>();
            QCOMPARE(report.receipts.size(), 1);
            texts.append(report.report.events[0].text);
        }
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("text: 1 character, 1 line feed: \"-\\n\""),
                                     QStringLiteral("text: 2 characters, 1 line feed: \"--\\n\""),
                                     QStringLiteral("text: 3 characters, 1 line feed: \"---\\n\"")}));
        QCOMPARE(folder.files().filter(QStringLiteral(".png")).size(), 3);
    }

    void serverKeepsNvImagesAcrossARestartAndWritesUnfinishedReceipts()
    {
        TestWorkFolder folder;
        {
            VirtualPrinterServer server;
            QVERIFY(server.start(folder.path(), QHostAddress::LocalHost, 0));
            QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);
            send(server.port(), nvDefine({LShape}));
            QVERIFY(finished.wait(5000));
            // A second printer on the same output folder is refused while the first runs.
            VirtualPrinterServer second;
            QString error;
            QVERIFY(!second.start(folder.path(), QHostAddress::LocalHost, 0, &error));
            QVERIFY(error.contains(QStringLiteral("another virtual printer")));
        }
        VirtualPrinterServer restarted(paper(48));
        QVERIFY(restarted.start(folder.path(), QHostAddress::LocalHost, 0));
        QSignalSpy finished(&restarted, &VirtualPrinterServer::connectionFinished);
        // No cut: the paper so far is written when the connection ends.
        send(restarted.port(), bytes({0x1C, 0x70, 1, 0}));
        QVERIFY(finished.wait(5000));
        const ConnectionReport report = finished[0][0].value<ConnectionReport>();
        QCOMPARE(report.receipts, QStringList{folder.filePath(QStringLiteral("receipt-0001-unfinished.png"))});
        QCOMPARE(art(QImage(report.receipts[0])), expectedArt(48, 8, {{0, 6, "#"}, {7, 7, "########"}}));
    }

    void serverStopEndsOpenConnections()
    {
        TestWorkFolder folder;
        VirtualPrinterServer server(paper(48));
        QVERIFY(server.start(folder.path(), QHostAddress::LocalHost, 0));
        QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(bytes({'-', '\n', 0x1C, 0x71}));
        QVERIFY(socket.waitForBytesWritten(5000));
        QTRY_COMPARE_WITH_TIMEOUT(server.bytesReceived(), 4, 5000);
        QCOMPARE(server.openConnections(), 1);
        server.stop();
        QCOMPARE(finished.size(), 1);
        const ConnectionReport report = finished[0][0].value<ConnectionReport>();
        QVERIFY(report.report.cutShort);
        QCOMPARE(report.receipts.size(), 1);
        QVERIFY(!server.isListening());
    }

    // A sender that floods DLE EOT without reading the answers, then resets: the printer reads
    // on, its answers queue up to their bound, and the connection ends from the event loop after.
    void aSenderThatResetsUnreadIsEndedAfterTheReading()
    {
        TestWorkFolder folder;
        VirtualPrinterServer server(paper(48));
        QVERIFY(server.start(folder.path(), QHostAddress::LocalHost, 0));
        QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);
        QByteArray flood;
        for (int i = 0; i < 160000; ++i)
            flood += bytes({0x10, 0x04, 0x01});
        for (int round = 1; round <= 3; ++round) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(socket.waitForConnected(5000));
            socket.write(flood);
            QTRY_COMPARE_WITH_TIMEOUT(socket.bytesToWrite(), 0, 20000);
            resetNow(socket);
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), round, 10000);
            const ConnectionReport report = finished.last()[0].value<ConnectionReport>();
            QVERIFY(report.report.answers > 0);
            QCOMPARE(report.report.unknownBytes, 0);
        }
        // Still a printer: a question on a new connection is answered.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(bytes({0x10, 0x04, 0x01}));
        QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), 1, 5000);
        QCOMPARE(socket.readAll(), bytes({0x12}));
        QCOMPARE(server.openConnections(), 1);
    }

    // 500 graphics sends with a confirming question at once, against 20 printers of one process;
    // one in ten resets halfway without reading. Each of the others gets its answers in order:
    // the status asked for inside its image data, the key list holding its key, the GS r answer.
    void fiveHundredConfirmedGraphicsSendsAtOnce()
    {
        raiseFileLimit();
        constexpr int Printers = 20;
        constexpr int Senders = 500;
        TestWorkFolder folder;
        std::vector<std::unique_ptr<VirtualPrinterServer>> servers;
        int ended = 0;
        for (int i = 0; i < Printers; ++i) {
            servers.push_back(std::make_unique<VirtualPrinterServer>(paper(48)));
            QVERIFY(servers.back()->start(folder.filePath(QString::number(i)), QHostAddress::LocalHost, 0));
            connect(servers.back().get(), &VirtualPrinterServer::connectionFinished, this, [&ended] { ++ended; });
        }
        const QByteArray rows = bytes({0x10, 0x04, 0x01, 0x10, 0x05, 0x01});
        const QByteArray keyList = bytes({0x1D, 0x28, 0x4C, 4, 0, 0x30, 0x40, 0x4B, 0x43});
        const QByteArray confirm = bytes({0x1D, 0x72, 0x01});
        QByteArray flood;
        for (int i = 0; i < 20000; ++i)
            flood += bytes({0x10, 0x04, 0x01});

        struct Sender
        {
            QTcpSocket socket;
            QByteArray key;
            QByteArray answers;
            bool resets = false;
            bool done = false;
            QString fault;
        };
        std::vector<std::unique_ptr<Sender>> senders;
        int done = 0;
        for (int i = 0; i < Senders; ++i) {
            auto sender = std::make_unique<Sender>();
            Sender* s = sender.get();
            s->key = QByteArray::number(10 + i / Printers);
            s->resets = i % 10 == 9;
            const QByteArray stream =
                graphicsDefine(s->key.constData(), 24, 2, rows) + (s->resets ? flood : keyList + confirm);
            connect(&s->socket, &QTcpSocket::connected, this, [s, stream] { s->socket.write(stream); });
            connect(&s->socket, &QTcpSocket::bytesWritten, this, [s, &done] {
                if (s->resets && !s->done && s->socket.bytesToWrite() == 0) {
                    s->done = true;
                    ++done;
                    resetNow(s->socket);
                }
            });
            connect(&s->socket, &QTcpSocket::readyRead, this, [s, &done] {
                s->answers += s->socket.readAll();
                const qsizetype nul = s->answers.indexOf('\0', 4);
                if (s->resets || s->done || nul < 0 || s->answers.size() < nul + 2)
                    return;
                s->done = true;
                ++done;
                const QByteArray keys = s->answers.mid(4, nul - 4);
                if (!s->answers.startsWith(QByteArray("\x12\x37\x72\x40", 4)) || keys.size() % 2 != 0 ||
                    s->answers.size() != nul + 2 || s->answers.back() != '\0')
                    s->fault = QString::fromLatin1(s->answers.toHex(' '));
                bool found = false;
                for (qsizetype k = 0; k + 1 < keys.size(); k += 2)
                    found = found || keys.mid(k, 2) == s->key;
                if (!found)
                    s->fault = QStringLiteral("key %1 not listed: %2")
                                   .arg(QString::fromLatin1(s->key), QString::fromLatin1(keys));
                s->socket.disconnectFromHost();
            });
            s->socket.connectToHost(QHostAddress::LocalHost, servers[size_t(i % Printers)]->port());
            senders.push_back(std::move(sender));
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, Senders, 120000);
        QTRY_COMPARE_WITH_TIMEOUT(ended, Senders, 60000);
        for (const auto& s : senders)
            QVERIFY2(s->fault.isEmpty(), qPrintable(s->fault));
        for (const auto& server : servers) {
            QCOMPARE(server->openConnections(), 0);
            QVERIFY(server->isListening());
        }
    }

    // The sensors change while a host listens: automatic status goes out to those that asked.
    void serverSendsAutomaticStatusOnAChange()
    {
        TestWorkFolder folder;
        VirtualPrinterOptions options = paper(48);
        options.automaticStatusBack = true;
        VirtualPrinterServer server(options);
        QVERIFY(server.start(folder.path(), QHostAddress::LocalHost, 0));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), 4, 5000);
        QCOMPARE(socket.readAll().toHex(' '), bytes({0x10, 0, 0, 0}).toHex(' '));
        server.setCondition(VirtualPrinterOptions::Condition::CoverOpen);
        QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), 4, 5000);
        QCOMPARE(socket.readAll().toHex(' '), bytes({0x38, 0, 0, 0}).toHex(' '));
        // Off-line it holds the text, answers DLE EOT 2 and not GS r.
        socket.write("held\n" + Cut + bytes({0x1D, 0x72, 0x01, 0x10, 0x04, 0x02}));
        QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), 1, 5000);
        QCOMPARE(socket.readAll().toHex(' '), bytes({0x16}).toHex(' '));
        server.setCondition(VirtualPrinterOptions::Condition::Ready);
        QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), 4, 5000);
        QCOMPARE(socket.readAll().toHex(' '), bytes({0x10, 0, 0, 0}).toHex(' '));
        QSignalSpy finished(&server, &VirtualPrinterServer::connectionFinished);
        socket.write("-\n" + Cut);
        socket.disconnectFromHost();
        QVERIFY(finished.wait(5000));
        const ConnectionReport report = finished[0][0].value<ConnectionReport>();
        QCOMPARE(report.receipts.size(), 1);
        QCOMPARE(report.report.heldBytes, 13);
    }

private:
    // Ends a connection with a reset, as a sender that gives up does, rather than a close.
    static void resetNow(QTcpSocket& socket)
    {
        const linger now{1, 0};
        ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket.abort();
    }

    static void raiseFileLimit()
    {
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
    }

    // One connection that sends the bytes and closes.
    static void send(quint16 port, const QByteArray& stream)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(stream);
        while (socket.bytesToWrite() > 0)
            QVERIFY(socket.waitForBytesWritten(5000));
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(socket.waitForDisconnected(5000));
    }
};

QTEST_GUILESS_MAIN(TestVirtualPrinter)
#include "tst_virtualprinter.moc"
