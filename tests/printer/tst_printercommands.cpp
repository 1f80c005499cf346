#include "FakeClock.h"
#include "RecordingObserver.h"
#include "TestWorkFolder.h"

#include "app/AppState.h"
#include "bitimage/BitImageFile.h"
#include "printer/link/HexText.h"
#include "printer/link/OutputChannel.h"
#include "printer/ops/PrinterAnswers.h"
#include "printer/ops/PrinterCommands.h"
#include "printer/ops/Transfers.h"

#include <QFile>
#include <QTest>

using namespace PrinterCommands;

namespace {

QByteArray lineFeeds(int count)
{
    return QByteArray(count, '\x0a');
}

// The caption line and FS p of one image, written out from the printer's command table.
QByteArray printOf(const QByteArray& number, char image, char mode)
{
    return "NV BitImage = " + number + "\x0a\x1c\x70" + QByteArray(1, image) + QByteArray(1, mode) + "\x0a\x0a";
}

// An 8 x 8 image with the diagonal from the top left to the bottom right black.
BitImage diagonal()
{
    BitImage image(8, 8);
    for (int i = 0; i < 8; ++i)
        image.setDot(i, i, true);
    return image;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

class TestPrinterCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builders_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray feedAndCut = lineFeeds(11) + "\x1b\x69";

        QTest::newRow("FS q of one") << nvBatchHeader(1) << QByteArray("\x1c\x71\x01");
        QTest::newRow("FS q of twenty") << nvBatchHeader(20) << QByteArray("\x1c\x71\x14");
        QTest::newRow("record of 256 x 192") << nvRecordHeader(256, 192) << QByteArray("\x20\x00\x18\x00", 4);
        QTest::newRow("record of 832 x 2000") << nvRecordHeader(832, 2000) << QByteArray("\x68\x00\xfa\x00", 4);
        QTest::newRow("filler") << nvFillerRecord()
                                << QByteArray("\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
        QTest::newRow("print 1 to 5") << nvPrint(1, 5, 0)
                                      << "\x0a" + printOf("1", 1, 0) + printOf("2", 2, 0) + printOf("3", 3, 0) +
                                             printOf("4", 4, 0) + printOf("5", 5, 0) + feedAndCut;
        QTest::newRow("print 12 to 12") << nvPrint(12, 12, 0) << "\x0a" + printOf("12", 12, 0) + feedAndCut;
        QTest::newRow("print 5 to 3: feed and cut only") << nvPrint(5, 3, 0) << "\x0a" + feedAndCut;
        QTest::newRow("image 10 is 0A") << nvPrint(10, 10, 0) << "\x0a" + printOf("10", 10, 0) + feedAndCut;
        QTest::newRow("double height is 02 for every image")
            << nvPrint(1, 2, 2) << "\x0a" + printOf("1", 1, 2) + printOf("2", 2, 2) + feedAndCut;
        QTest::newRow("clear notice") << nvClearNotice() << "NV BitImage area is cleared." + lineFeeds(9);
        QTest::newRow("clear command") << nvClearCommand("ORVANE-NV-CLEAR-KEY")
                                       << QByteArray("\x1b\x5aORVANE-NV-CLEAR-KEY");
        QTest::newRow("GS * of 256 x 192") << downloadHeader(256, 192) << QByteArray("\x1d\x2a\x20\x18");
        QTest::newRow("GS * of 832 x 2000") << downloadHeader(832, 2000) << QByteArray("\x1d\x2a\x68\xfa");
        QTest::newRow("GS / normal") << downloadTrailer(0) << "\x0a\x0a\x1d\x2f" + QByteArray(1, '\0') + lineFeeds(8);
        QTest::newRow("GS / quadruple") << downloadTrailer(3) << "\x0a\x0a\x1d\x2f\x03" + lineFeeds(8);
    }

    void builders()
    {
        QFETCH(QString, hex);
        QFETCH(QByteArray, expected);
        QCOMPARE(HexText::toBytes(hex), expected);
        // Whole pairs of upper-case digits: what the channel sends is what the text says.
        QCOMPARE(hex.size() % 2, 0);
        QCOMPARE(hex, hex.toUpper());
    }

    void printRanges()
    {
        QCOMPARE(printRange(5), QStringLiteral("0105"));
        QCOMPARE(printRange(20), QStringLiteral("0120"));
        QCOMPARE(nvImageBytes(256, 192), 6144);
        QCOMPARE(nvImageBytes(832, 2000), 208000);
    }

    void graphicsBuilders_data()
    {
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray diagonalRows = bytes({0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01});

        QTest::newRow("define 8 x 8 under 01")
            << nvGraphicsDefine("01", diagonal())
            << bytes({0x1d, 0x28, 0x4c, 19, 0, 0x30, 0x43, 0x30, '0', '1', 1, 8, 0, 8, 0, 0x31}) + diagonalRows;
        BitImage wide(16, 8);
        wide.setDot(0, 0, true);
        wide.setDot(9, 0, true);
        wide.setDot(15, 7, true);
        QTest::newRow("rows of 16 x 8: leftmost dot in bit 7 of the row's first byte")
            << rasterRows(wide) << bytes({0x80, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
        QTest::newRow("print 01 normal") << nvGraphicsPrint("01", 0)
                                         << bytes({0x1d, 0x28, 0x4c, 6, 0, 0x30, 0x45, '0', '1', 1, 1});
        QTest::newRow("print zZ double width")
            << nvGraphicsPrint("zZ", 1) << bytes({0x1d, 0x28, 0x4c, 6, 0, 0x30, 0x45, 'z', 'Z', 2, 1});
        QTest::newRow("print 20 double height")
            << nvGraphicsPrint("20", 2) << bytes({0x1d, 0x28, 0x4c, 6, 0, 0x30, 0x45, '2', '0', 1, 2});
        QTest::newRow("print 07 quadruple")
            << nvGraphicsPrint("07", 3) << bytes({0x1d, 0x28, 0x4c, 6, 0, 0x30, 0x45, '0', '7', 2, 2});
        QTest::newRow("delete all") << nvGraphicsDeleteAll()
                                    << bytes({0x1d, 0x28, 0x4c, 5, 0, 0x30, 0x41, 0x43, 0x4c, 0x52});
        QTest::newRow("delete AB") << nvGraphicsDelete("AB") << bytes({0x1d, 0x28, 0x4c, 4, 0, 0x30, 0x42, 'A', 'B'});
        QTest::newRow("total capacity") << nvGraphicsCapacityQuestion() << bytes({0x1d, 0x28, 0x4c, 2, 0, 0x30, 0x30});
        QTest::newRow("remaining capacity")
            << nvGraphicsRemainingQuestion() << bytes({0x1d, 0x28, 0x4c, 2, 0, 0x30, 0x33});
        QTest::newRow("key code list") << nvGraphicsKeyListQuestion()
                                       << bytes({0x1d, 0x28, 0x4c, 4, 0, 0x30, 0x40, 0x4b, 0x43});
        QTest::newRow("DLE EOT 1") << realTimeStatusQuestion(1) << bytes({0x10, 0x04, 0x01});
        QTest::newRow("DLE EOT 2") << realTimeStatusQuestion(2) << bytes({0x10, 0x04, 0x02});
        QTest::newRow("DLE EOT 4") << realTimeStatusQuestion(4) << bytes({0x10, 0x04, 0x04});
        QTest::newRow("GS r 1") << paperSensorQuestion() << bytes({0x1d, 0x72, 0x01});
        QTest::newRow("ACK") << acknowledge() << bytes({0x06});
        QTest::newRow("GS v 0 of 8 x 8 normal")
            << rasterImage(diagonal(), 0) << bytes({0x1d, 0x76, 0x30, 0, 1, 0, 8, 0}) + diagonalRows;
        QTest::newRow("GS v 0 quadruple")
            << rasterImage(diagonal(), 3) << bytes({0x1d, 0x76, 0x30, 3, 1, 0, 8, 0}) + diagonalRows;
        BitImage tall(8, 264);
        tall.setDot(0, 0, true);
        tall.setDot(7, 254, true);
        tall.setDot(1, 255, true);
        QTest::newRow("GS v 0 of 264 rows: 255 rows, then 9, top band first")
            << rasterImage(tall, 0)
            << bytes({0x1d, 0x76, 0x30, 0, 1, 0, 0xff, 0}) + bytes({0x80}) + QByteArray(253, '\0') + bytes({0x01}) +
                   bytes({0x1d, 0x76, 0x30, 0, 1, 0, 9, 0, 0x40}) + QByteArray(8, '\0');
        const QByteArray caption01 = QByteArray("NV Graphics = 01\n");
        QTest::newRow("NV print of 01 and 02")
            << nvGraphicsPrintList({"01", "02"}, 0)
            << "\n" + caption01 + bytes({0x1d, 0x28, 0x4c, 6, 0, 0x30, 0x45, '0', '1', 1, 1}) + "\n\n" +
                   "NV Graphics = 02\n" + bytes({0x1d, 0x28, 0x4c, 6, 0, 0x30, 0x45, '0', '2', 1, 1}) + "\n\n" +
                   lineFeeds(11) + "\x1b\x69";
    }

    void graphicsBuilders()
    {
        QFETCH(QByteArray, built);
        QFETCH(QByteArray, expected);
        QCOMPARE(built.toHex(' '), expected.toHex(' '));
    }

    // GS ( L carries at most 65535 body bytes (11 of them before the rows); beyond, GS 8 L with
    // four length bytes carries the same body.
    void definitionSwitchesToGs8LBeyond65535_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("8 x 65524: body 65535, the largest for GS ( L")
            << 8 << 65524
            << bytes({0x1d, 0x28, 0x4c, 0xff, 0xff, 0x30, 0x43, 0x30, 'K', '1', 1, 8, 0, 0xf4, 0xff, 0x31});
        QTest::newRow("8 x 65525: body 65536, the first for GS 8 L")
            << 8 << 65525
            << bytes({0x1d, 0x38, 0x4c, 0, 0, 1, 0, 0x30, 0x43, 0x30, 'K', '1', 1, 8, 0, 0xf5, 0xff, 0x31});
        QTest::newRow("832 x 624: the tallest full-width bit image under GS ( L")
            << 832 << 624
            << bytes({0x1d, 0x28, 0x4c, 0x8b, 0xfd, 0x30, 0x43, 0x30, 'K', '1', 1, 0x40, 3, 0x70, 2, 0x31});
        QTest::newRow("832 x 632: the first full-width bit image for GS 8 L")
            << 832 << 632
            << bytes({0x1d, 0x38, 0x4c, 0xcb, 0, 1, 0, 0x30, 0x43, 0x30, 'K', '1', 1, 0x40, 3, 0x78, 2, 0x31});
        QTest::newRow("832 x 2000") << 832 << 2000
                                    << bytes({0x1d, 0x38, 0x4c, 0x8b, 0x2c, 3, 0, 0x30, 0x43, 0x30, 'K', '1', 1, 0x40,
                                              3, 0xd0, 7, 0x31});
    }

    void definitionSwitchesToGs8LBeyond65535()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, head);
        QByteArray rows(qsizetype(width / 8) * height, '\0');
        rows[0] = '\x5a';
        rows[rows.size() - 1] = '\xa5';
        const QByteArray built = nvGraphicsDefine("K1", width, height, rows);
        QCOMPARE(built.left(head.size()).toHex(' '), head.toHex(' '));
        QCOMPARE(built.mid(head.size()), rows);
        QCOMPARE(nvGraphicsDefineHeaderSize(width, height), head.size());
    }

    void graphicsKeys()
    {
        QCOMPARE(graphicsKey(0), QStringLiteral("01"));
        QCOMPARE(graphicsKey(19), QStringLiteral("20"));
        for (const char* good : {"01", "zZ", "A9"})
            QVERIFY2(validGraphicsKey(QString::fromLatin1(good)), good);
        for (const char* bad : {"1", "012", "0-", " 1",
                                "\xe4"
                                "1",
                                ""})
            QVERIFY2(!validGraphicsKey(QString::fromLatin1(bad)), bad);
    }

    void capacityAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<char>("identifier");
        QTest::addColumn<qint64>("expected"); // -1: refused
        QTest::newRow("remaining") << QByteArray("\x37\x31"
                                                 "241664",
                                                 8) +
                                          '\0'
                                   << '\x31' << qint64(241664);
        QTest::newRow("total") << QByteArray("\x37\x30"
                                             "262144",
                                             8) +
                                      '\0'
                               << '\x30' << qint64(262144);
        QTest::newRow("nothing left") << QByteArray("\x37\x31"
                                                    "0",
                                                    3) +
                                             '\0'
                                      << '\x31' << qint64(0);
        QTest::newRow("cut short: no NUL") << QByteArray("\x37\x31"
                                                         "2416")
                                           << '\x31' << qint64(-1);
        QTest::newRow("no digits") << QByteArray("\x37\x31", 2) + '\0' << '\x31' << qint64(-1);
        QTest::newRow("empty") << QByteArray() << '\x31' << qint64(-1);
        QTest::newRow("letters in the number") << QByteArray("\x37\x31"
                                                             "24a664",
                                                             8) +
                                                      '\0'
                                               << '\x31' << qint64(-1);
        QTest::newRow("total where remaining was asked") << QByteArray("\x37\x30"
                                                                       "262144",
                                                                       8) +
                                                                '\0'
                                                         << '\x31' << qint64(-1);
        QTest::newRow("other header") << QByteArray("\x38\x31"
                                                    "1",
                                                    3) +
                                             '\0'
                                      << '\x31' << qint64(-1);
        QTest::newRow("eleven digits") << QByteArray("\x37\x31"
                                                     "12345678901",
                                                     13) +
                                              '\0'
                                       << '\x31' << qint64(-1);
    }

    void capacityAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(char, identifier);
        QFETCH(qint64, expected);
        QString error;
        const std::optional<qint64> value = PrinterAnswers::capacity(answer, identifier, &error);
        QCOMPARE(value.value_or(-1), expected);
        QCOMPARE(error.isEmpty(), expected >= 0);
    }

    void keyBlocks_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("good");
        QByteArray forty;
        QStringList fortyKeys;
        for (int i = 1; i <= 40; ++i) {
            fortyKeys << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            forty += fortyKeys.last().toLatin1();
        }
        QTest::newRow("three keys, last block") << QByteArray("\x37\x72\x40"
                                                              "010203") +
                                                       '\0'
                                                << QStringList{"01", "02", "03"} << false << true;
        QTest::newRow("no keys") << QByteArray("\x37\x72\x40", 3) + '\0' << QStringList{} << false << true;
        QTest::newRow("forty keys, more to come")
            << QByteArray("\x37\x72\x41") + forty + '\0' << fortyKeys << true << true;
        QTest::newRow("letters as keys") << QByteArray("\x37\x72\x40"
                                                       "zZA9") +
                                                '\0'
                                         << QStringList{"zZ", "A9"} << false << true;
        QTest::newRow("cut short") << QByteArray("\x37\x72\x40"
                                                 "0102")
                                   << QStringList{} << false << false;
        QTest::newRow("odd count of key bytes") << QByteArray("\x37\x72\x40"
                                                              "010") +
                                                       '\0'
                                                << QStringList{} << false << false;
        QTest::newRow("control bytes as key")
            << QByteArray("\x37\x72\x40\x01\x02") + '\0' << QStringList{} << false << false;
        QTest::newRow("forty-one keys") << QByteArray("\x37\x72\x40") + forty + "41" + '\0' << QStringList{} << false
                                        << false;
        QTest::newRow("more announced, no keys")
            << QByteArray("\x37\x72\x41", 3) + '\0' << QStringList{} << false << false;
        QTest::newRow("other status byte") << QByteArray("\x37\x72\x42"
                                                         "01") +
                                                  '\0'
                                           << QStringList{} << false << false;
        QTest::newRow("capacity answer instead") << QByteArray("\x37\x31"
                                                               "100") +
                                                        '\0'
                                                 << QStringList{} << false << false;
    }

    void keyBlocks()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, keys);
        QFETCH(bool, more);
        QFETCH(bool, good);
        QString error;
        const std::optional<PrinterAnswers::KeyBlock> block = PrinterAnswers::keyBlock(answer, &error);
        QCOMPARE(block.has_value(), good);
        QCOMPARE(error.isEmpty(), good);
        if (block) {
            QCOMPARE(block->keys, keys);
            QCOMPARE(block->more, more);
        }
    }

    void statusBytes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("DLE EOT: on line") << bytes({0x12}) << true << 0x12;
        QTest::newRow("DLE EOT: off line") << bytes({0x1a}) << true << 0x1a;
        QTest::newRow("DLE EOT: paper out") << bytes({0x72}) << true << 0x72;
        QTest::newRow("DLE EOT: fixed bits wrong") << bytes({0x00}) << true << -1;
        QTest::newRow("DLE EOT: high bit set") << bytes({0x92}) << true << -1;
        QTest::newRow("DLE EOT: two bytes") << bytes({0x12, 0x12}) << true << -1;
        QTest::newRow("DLE EOT: nothing") << QByteArray() << true << -1;
        QTest::newRow("GS r: paper present") << bytes({0x00}) << false << 0x00;
        QTest::newRow("GS r: near end") << bytes({0x03}) << false << 0x03;
        QTest::newRow("GS r: bit 4 set") << bytes({0x10}) << false << -1;
        QTest::newRow("GS r: all bits") << bytes({0xff}) << false << -1;
    }

    void statusBytes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, realTime);
        QFETCH(int, expected);
        QString error;
        const std::optional<quint8> byte =
            realTime ? PrinterAnswers::realTimeStatus(answer, &error) : PrinterAnswers::paperSensor(answer, &error);
        QCOMPARE(byte ? int(*byte) : -1, expected);
        QCOMPARE(error.isEmpty(), expected >= 0);
    }

    void groupedNumbers()
    {
        QCOMPARE(PrinterAnswers::groupedNumber(241664), QStringLiteral("241,664"));
        QCOMPARE(PrinterAnswers::groupedNumber(262144), QStringLiteral("262,144"));
        QCOMPARE(PrinterAnswers::groupedNumber(999), QStringLiteral("999"));
        QCOMPARE(PrinterAnswers::groupedNumber(1000000), QStringLiteral("1,000,000"));
    }

    // A file that goes away after the check ends the batch as a failure, after the images before it.
    void fileThatVanishesDuringTheBatchFails()
    {
        TestWorkFolder folder;
        AppState state;
        state.WorkFolder = folder.path();
        state.AppSettings.OutputToFile = true;
        for (const char* name : {"ONE.DAT", "TWO.DAT"})
            folder.write(QLatin1String(name), BitImageFileText(BitImage(24, 24), QDate(2026, 12, 1)));
        FakeClock clock;
        RecordingObserver observer;
        OutputChannel channel(state, clock, observer);
        PrinterLink link{state, channel, clock};
        QVERIFY(CheckNvFiles(folder.path(), {"ONE", "TWO"}).ok());

        struct DeleteSecond final : TransferProgress
        {
            QString path;
            void fileStarted(int index, int, const QString&) override
            {
                if (index == 0)
                    QFile::remove(path);
            }
        } progress;
        progress.path = folder.filePath(QStringLiteral("TWO.DAT"));

        channel.OpenChannel();
        const NvBatchResult result = RunNvBatch(link, {"ONE", "TWO"}, progress);
        channel.CloseChannel();

        QVERIFY(state.SendError);
        QVERIFY(!result.stopped);
        QCOMPARE(folder.read(QStringLiteral("Output.Bin")),
                 QByteArray("\x1c\x71\x02\x03\x00\x03\x00", 7) + QByteArray(72, '\0'));
        const NvFileProblem problem = CheckNvFiles(folder.path(), {"ONE", "TWO"});
        QCOMPARE(problem.name, QStringLiteral("TWO"));
        QVERIFY(!problem.message.isEmpty());
    }

    // The column table must hold the whole image before a download goes out.
    void downloadOfAShortTableSendsNothing()
    {
        TestWorkFolder folder;
        AppState state;
        state.WorkFolder = folder.path();
        state.AppSettings.OutputToFile = true;
        FakeClock clock;
        RecordingObserver observer;
        OutputChannel channel(state, clock, observer);
        PrinterLink link{state, channel, clock};
        TransferProgress progress;
        channel.OpenChannel();
        RunDownload(link, QStringList(23, QStringLiteral("000000")), 24, 24, 0, progress);
        QVERIFY(state.SendError);
        QCOMPARE(folder.read(QStringLiteral("Output.Bin")), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestPrinterCommands)
#include "tst_printercommands.moc"
