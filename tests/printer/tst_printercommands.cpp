#include "FakeClock.h"
#include "RecordingObserver.h"
#include "TestWorkFolder.h"

#include "app/AppState.h"
#include "bitimage/BitImageFile.h"
#include "printer/link/HexText.h"
#include "printer/link/OutputChannel.h"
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
