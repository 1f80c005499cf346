// nv-send and download of pictures: one step from a picture to the printer's bytes, the bytes of
// convert followed by a send of its files. The tool runs as a process of its own, as scripts run it.
#include "TestPictures.h"
#include "TestWorkFolder.h"
#include "ToolRun.h"

#include "bitimage/BitImageFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <sys/resource.h>

namespace {

const QString Samples = QStringLiteral(QM_SAMPLES);

// A 24 x 24 bit image file written out by hand: column 0 black, then the diagonal from the
// top-left corner.
const QByteArray Diagonal24 = "Quellomandrite    12-01-2026\r\n0303\r\n"
                              "FFFFFF\r\n400000\r\n200000\r\n100000\r\n080000\r\n040000\r\n020000\r\n010000\r\n"
                              "008000\r\n004000\r\n002000\r\n001000\r\n000800\r\n000400\r\n000200\r\n000100\r\n"
                              "000080\r\n000040\r\n000020\r\n000010\r\n000008\r\n000004\r\n000002\r\n000001\r\n";

} // namespace

class TestPictureSend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // nv-send and download of pictures leave the bytes convert and a send of its files leave, for
    // every way of judging the dots and fitting, in both command sets; and nothing in the folder.
    void oneStepEqualsConvertThenSend_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("pictureOptions");
        QTest::addColumn<QString>("commands");
        for (const char* dots : {"rule", "threshold:100", "floyd-steinberg", "atkinson", "ordered"}) {
            for (const char* set : {"bit-image", "graphics"}) {
                QTest::addRow("nv-send %s natural %s", dots, set)
                    << "nv-send" << QStringList{"--dots", dots} << QString::fromLatin1(set);
                QTest::addRow("nv-send %s paper58 %s", dots, set)
                    << "nv-send" << QStringList{"--dots", dots, "--fit", "paper58"} << QString::fromLatin1(set);
                QTest::addRow("download %s 200 %s", dots, set)
                    << "download" << QStringList{"--dots", dots, "--fit", "200"} << QString::fromLatin1(set);
            }
        }
        QTest::newRow("nv-send size and no auto size") << "nv-send" << QStringList{"--size", "128x64"} << "bit-image";
        QTest::newRow("download no auto size") << "download" << QStringList{"--no-auto-size"} << "graphics";
    }

    void oneStepEqualsConvertThenSend()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, pictureOptions);
        QFETCH(QString, commands);

        TestWorkFolder folder;
        for (const char* name : {"grey-photo.png", "corner-bakery.png", "harbour-fish.bmp"})
            QVERIFY(QFile::copy(QDir(Samples).filePath(QLatin1String(name)), folder.filePath(QLatin1String(name))));
        QVERIFY(
            TestPictures::write(TestPictures::pattern(300, 200), folder.filePath(QStringLiteral("photo.jpg")), "jpg"));
        const QStringList pictures = command == u"download"
                                         ? QStringList{"corner-bakery.png"}
                                         : QStringList{"grey-photo.png", "harbour-fish.bmp", "photo.jpg"};
        const QStringList sendOptions{"--commands", commands, "--fast"};

        QStringList files;
        for (int i = 0; i < pictures.size(); ++i) {
            const QString name = QStringLiteral("TWO%1").arg(i);
            const ToolRun convert =
                runTool(QStringList{"convert", pictures[i], "-o", name} + pictureOptions, folder.path());
            QVERIFY2(convert.exitCode == 0, qPrintable(describe(convert)));
            files << name + QStringLiteral(".DAT");
        }
        const ToolRun twoSteps =
            runTool(QStringList{command} + files + QStringList{"--to", "file:two.bin"} + sendOptions, folder.path());
        QVERIFY2(twoSteps.exitCode == 0, qPrintable(describe(twoSteps)));
        const QStringList before = folder.files();

        const ToolRun oneStep = runTool(QStringList{command} + pictures + QStringList{"--to", "file:one.bin"} +
                                            sendOptions + pictureOptions,
                                        folder.path());
        QVERIFY2(oneStep.exitCode == 0, qPrintable(describe(oneStep)));
        QVERIFY(!folder.read(QStringLiteral("two.bin")).isEmpty());
        QCOMPARE(folder.read(QStringLiteral("one.bin")), folder.read(QStringLiteral("two.bin")));
        QCOMPARE(QString::fromUtf8(oneStep.out).replace(QStringLiteral("one.bin"), QStringLiteral("two.bin")),
                 QString::fromUtf8(twoSteps.out));
        QCOMPARE(oneStep.err, twoSteps.err);
        // Only the destination is new: the pictures' bit images were never written here.
        QStringList expected = QStringList(before) << QStringLiteral("one.bin");
        expected.sort();
        QStringList after = folder.files();
        after.sort();
        QCOMPARE(after, expected);
    }

    // A picture mixed with a bit image file, and --keep: the kept files are convert's files.
    void keepWritesTheBitImagesOfThePictures()
    {
        TestWorkFolder folder;
        QVERIFY(
            TestPictures::write(TestPictures::pattern(300, 200), folder.filePath(QStringLiteral("photo.jpg")), "jpg"));
        QVERIFY(QFile::copy(QDir(Samples).filePath(QStringLiteral("harbour-fish.bmp")),
                            folder.filePath(QStringLiteral("my fish.bmp"))));
        folder.write(QStringLiteral("A.DAT"), Diagonal24);
        const QStringList options{"--dots", "atkinson", "--fit", "paper80"};
        for (const auto& [picture, name] : {std::pair{"photo.jpg", "P"}, std::pair{"my fish.bmp", "F"}}) {
            const ToolRun convert = runTool(QStringList{"convert", picture, "-o", name} + options, folder.path());
            QVERIFY2(convert.exitCode == 0, qPrintable(describe(convert)));
        }
        const ToolRun two = runTool({"nv-send", "P.DAT", "A.DAT", "F.DAT", "--to", "file:two.bin"}, folder.path());
        QVERIFY2(two.exitCode == 0, qPrintable(describe(two)));

        const ToolRun one = runTool(QStringList{"nv-send", "photo.jpg", "A.DAT", "my fish.bmp", "--to", "file:one.bin",
                                                "--keep", "photo,Kept-Fish.dat"} +
                                        options,
                                    folder.path());
        QVERIFY2(one.exitCode == 0, qPrintable(describe(one)));
        QCOMPARE(folder.read(QStringLiteral("one.bin")), folder.read(QStringLiteral("two.bin")));
        QCOMPARE(folder.read(QStringLiteral("PHOTO.DAT")), folder.read(QStringLiteral("P.DAT")));
        QCOMPARE(folder.read(QStringLiteral("KEPT-FISH.DAT")), folder.read(QStringLiteral("F.DAT")));

        // 576 x 384 dots: more than GS * takes, so in the graphics set.
        const ToolRun download = runTool(
            QStringList{"download", "photo.jpg", "--to", "file:d.bin", "--keep", "D", "--commands", "graphics"} +
                options,
            folder.path());
        QVERIFY2(download.exitCode == 0, qPrintable(describe(download)));
        QCOMPARE(folder.read(QStringLiteral("D.DAT")), folder.read(QStringLiteral("P.DAT")));
    }

    // Print-resolution exports, far beyond the decoder's limit, fitted a row at a time: the
    // whole process stays within 300 MB. Left half black, right half white.
    void sendFitsHugePngsWithinMemory_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("8000 x 8000") << 8000;
#if !QM_UNDER_ADDRESS_SANITIZER
        // Minutes of work under the sanitizer for what the row above already shows there.
        QTest::newRow("20000 x 20000") << 20000;
#endif
    }

    void sendFitsHugePngsWithinMemory()
    {
        QFETCH(int, side);
        TestWorkFolder folder;
        QVERIFY(TestPictures::writeGreyPngRows(folder.filePath(QStringLiteral("huge.png")), side, side,
                                               [side](int, uchar* line) {
                                                   std::fill(line, line + side / 2, uchar(0));
                                                   std::fill(line + side / 2, line + side, uchar(255));
                                               }));
        const ToolRun run = runTool({"nv-send", "huge.png", "--fit", "paper80", "--dots", "threshold", "--to",
                                     "file:out.bin", "--keep", "HUGE"},
                                    folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        const BitImageReadResult read = ReadBitImageFile(folder.filePath(QStringLiteral("HUGE.DAT")));
        QVERIFY(read.ok());
        QCOMPARE(QSize(read.data.dots.width, read.data.dots.height), QSize(576, 576));
        for (const int x : {0, 287, 288, 575}) {
            for (const int y : {0, 300, 575})
                QVERIFY2(read.data.dots.dot(x, y) == (x < 288), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
        }
        QVERIFY(folder.read(QStringLiteral("out.bin")).size() > 576 * 72);
#if QM_UNDER_ADDRESS_SANITIZER
        QSKIP("peak memory is measured in the plain build: the sanitizer's shadow memory counts here");
#endif
        rusage usage{};
        QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
        QVERIFY2(usage.ru_maxrss < 300 * 1024, qPrintable(QStringLiteral("%1 kB").arg(usage.ru_maxrss)));
    }
};

QTEST_MAIN(TestPictureSend)
#include "tst_picturesend.moc"
