// Page mode: ESC L, ESC S, ESC W, ESC T, GS $, GS \, ESC $ and ESC \ within an area, FF, ESC FF
// and CAN. Each against a picture worked out by hand from the command references (a line stands
// on the base line, which starts 24 dots into the area; the page prints down to the bottom of its
// area), with the values they refuse; and a label laid out as a label program sends it.
#include "DotArt.h"
#include "PrinterStreams.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>

namespace {

using Run = StreamRun;

Run print(QByteArrayView stream, int paperWidth = 48)
{
    return printStream(stream, paperWidth);
}

const QByteArray FormFeed("\x0c", 1);
const QByteArray Cancel("\x18", 1);

// ESC W: start x, y and size, two bytes each.
QByteArray area(int x, int y, int width, int height)
{
    return Esc + bytes({'W', x & 0xFF, x >> 8, y & 0xFF, y >> 8, width & 0xFF, width >> 8, height & 0xFF, height >> 8});
}

// The page of most rows: an area of 32 x 40 dots at 8, 4 on paper 48 dots wide, 44 rows printed.
const QByteArray Page = Esc + "L" + area(8, 4, 32, 40);

// GS v 0, one byte across and two rows: a corner that shows which way it was turned,
//   ##......
//   #.......
const QByteArray Corner = Gs + bytes({'v', '0', 0, 1, 0, 2, 0, 0xC0, 0x80});

// What zbarimg reads in a picture: "TYPE:data" lines.
QStringList decode(const QImage& picture, const QString& folder)
{
    const QString path = folder + QStringLiteral("/code.png");
    if (!picture.save(path))
        return {QStringLiteral("cannot save %1").arg(path)};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(20000))
        return {QStringLiteral("zbarimg did not run: %1").arg(zbar.errorString())};
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestPageMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One '|' is dots 5 and 6 of its 12-dot cell, rows 2 to 15 of 24; standing on the first base
    // line it takes rows 2 to 15 of the area. Turned, the area's starting corner and the way lines
    // run follow ESC T: 1 reads up from the lower left, 2 leftwards from the lower right, 3 down
    // from the upper right.
    void printed_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("ESC L, ESC W, text, FF") << Page + "|" + FormFeed << expectedArt(48, 44, {{6, 19, bar(13, 2)}});
        QTest::newRow("ESC W before ESC L, kept for it")
            << area(8, 4, 32, 40) + Esc + "L|" + FormFeed << expectedArt(48, 44, {{6, 19, bar(13, 2)}});
        // GS P 101 101: ESC W counts in units of 2 dots.
        QTest::newRow("GS P 101 101, ESC W 4 2 16 20: the same area")
            << Gs + bytes({'P', 101, 101}) + Esc + "L" + area(4, 2, 16, 20) + "|" + FormFeed
            << expectedArt(48, 44, {{6, 19, bar(13, 2)}});
        // The corner stands on the base line at the start of the line: rows 22 and 23 of the area.
        QTest::newRow("ESC T 0, a picture") << Page + Esc + bytes({'T', 0}) + Corner + FormFeed
                                            << expectedArt(48, 44, {{26, 26, bar(8, 2)}, {27, 27, bar(8, 1)}});
        QTest::newRow("ESC T 1, a picture") << Page + Esc + bytes({'T', 1}) + Corner + FormFeed
                                            << expectedArt(48, 44, {{42, 42, bar(30, 1)}, {43, 43, bar(30, 2)}});
        QTest::newRow("ESC T 2, a picture") << Page + Esc + bytes({'T', 2}) + Corner + FormFeed
                                            << expectedArt(48, 44, {{20, 20, bar(39, 1)}, {21, 21, bar(38, 2)}});
        QTest::newRow("ESC T 3, a picture") << Page + Esc + bytes({'T', 3}) + Corner + FormFeed
                                            << expectedArt(48, 44, {{4, 4, bar(16, 2)}, {5, 5, bar(17, 1)}});
        QTest::newRow("ESC T 51, as 3") << Page + Esc + bytes({'T', 51}) + Corner + FormFeed
                                        << expectedArt(48, 44, {{4, 4, bar(16, 2)}, {5, 5, bar(17, 1)}});
        QTest::newRow("ESC T 3 before ESC L, kept for it")
            << Esc + bytes({'T', 3}) + Page + Corner + FormFeed
            << expectedArt(48, 44, {{4, 4, bar(16, 2)}, {5, 5, bar(17, 1)}});
        QTest::newRow("ESC T 1, text") << Page + Esc + bytes({'T', 1}) + "|" + FormFeed
                                       << expectedArt(48, 44, {{37, 38, bar(10, 14)}});
        QTest::newRow("ESC T 2, text") << Page + Esc + bytes({'T', 2}) + "|" + FormFeed
                                       << expectedArt(48, 44, {{28, 41, bar(33, 2)}});
        QTest::newRow("ESC T 3, text") << Page + Esc + bytes({'T', 3}) + "|" + FormFeed
                                       << expectedArt(48, 44, {{9, 10, bar(24, 14)}});
        QTest::newRow("ESC $ 20 from the area's start")
            << Page + Esc + bytes({'$', 20, 0}) + "|" + FormFeed << expectedArt(48, 44, {{6, 19, bar(33, 2)}});
        // Lines up the paper: ESC $ counts in vertical units, GS P 101 0 makes horizontal ones 2 dots.
        QTest::newRow("ESC T 1, GS P 101 0, ESC $ 20: 20 dots")
            << Page + Esc + bytes({'T', 1}) + Gs + bytes({'P', 101, 0}) + Esc + bytes({'$', 20, 0}) + "|" + FormFeed
            << expectedArt(48, 44, {{17, 18, bar(10, 14)}});
        QTest::newRow("ESC \\ 8 after a character") << Page + "|" + Esc + bytes({'\\', 8, 0}) + "|" + FormFeed
                                                    << expectedArt(48, 44, {{6, 19, bar(13, 2) + bar(18, 2)}});
        // From 24, a character of 12 dots does not fit in the 32 of the line: it goes on the next.
        QTest::newRow("ESC \\ 12 after a character, too far for the next one")
            << Page + "|" + Esc + bytes({'\\', 12, 0}) + "|" + FormFeed
            << expectedArt(48, 44, {{6, 19, bar(13, 2)}, {36, 43, bar(13, 2)}});
        QTest::newRow("GS $ 30") << Page + Gs + bytes({'$', 30, 0}) + "|" + FormFeed
                                 << expectedArt(48, 44, {{12, 25, bar(13, 2)}});
        QTest::newRow("GS $ 39, the deepest")
            << Page + Gs + bytes({'$', 39, 0}) + "|" + FormFeed << expectedArt(48, 44, {{21, 34, bar(13, 2)}});
        QTest::newRow("GS $ 0: the line above the area, cut off")
            << Page + Gs + bytes({'$', 0, 0}) + "|" + FormFeed << expectedArt(48, 44, {});
        QTest::newRow("GS P 0 101, GS $ 15: 30 dots")
            << Page + Gs + bytes({'P', 0, 101}) + Gs + bytes({'$', 15, 0}) + "|" + FormFeed
            << expectedArt(48, 44, {{12, 25, bar(13, 2)}});
        QTest::newRow("ESC T 1, GS P 101 0, GS $ 15: 30 dots across the paper")
            << Page + Esc + bytes({'T', 1}) + Gs + bytes({'P', 101, 0}) + Gs + bytes({'$', 15, 0}) + "|" + FormFeed
            << expectedArt(48, 44, {{37, 38, bar(16, 14)}});
        QTest::newRow("GS \\ 6 from the first base line")
            << Page + Gs + bytes({'\\', 6, 0}) + "|" + FormFeed << expectedArt(48, 44, {{12, 25, bar(13, 2)}});
        QTest::newRow("GS $ 30, GS \\ -6")
            << Page + Gs + bytes({'$', 30, 0}) + Gs + bytes({'\\', 0xFA, 0xFF}) + "|" + FormFeed
            << expectedArt(48, 44, {{6, 19, bar(13, 2)}});
        QTest::newRow("GS $ in a line: what came before stays, what follows goes on beside it")
            << Page + "|" + Gs + bytes({'$', 30, 0}) + "|" + FormFeed
            << expectedArt(48, 44, {{6, 11, bar(13, 2)}, {12, 19, bar(13, 2) + bar(10, 2)}, {20, 25, bar(25, 2)}});
        // The second base line is 54, below the area: only rows 32 to 39 of its character show.
        QTest::newRow("LF, the next line cut at the area's bottom")
            << Page + "|\n|" + FormFeed << expectedArt(48, 44, {{6, 19, bar(13, 2)}, {36, 43, bar(13, 2)}});
        QTest::newRow("a line too long for the area goes on in the next")
            << Esc + "L" + area(8, 4, 16, 40) + "||" + FormFeed
            << expectedArt(48, 44, {{6, 19, bar(13, 2)}, {36, 43, bar(13, 2)}});
        QTest::newRow("ESC 3 10") << Page + Esc + bytes({'3', 10}) + "|\n|" + FormFeed
                                  << expectedArt(48, 44, {{6, 29, bar(13, 2)}});
        QTest::newRow("ESC J 10") << Page + "|" + Esc + bytes({'J', 10}) + "|" + FormFeed
                                  << expectedArt(48, 44, {{6, 29, bar(13, 2)}});
        QTest::newRow("a picture wider than the area, cut at its edge")
            << Esc + "L" + area(8, 4, 16, 40) + Gs + bytes({'v', '0', 0, 3, 0, 1, 0, 0xFF, 0xFF, 0xFF}) + FormFeed
            << expectedArt(48, 44, {{27, 27, bar(8, 16)}});
        QTest::newRow("ESC W 0 0 48 44, the whole width")
            << Esc + "L" + area(0, 0, 48, 44) + "|" + FormFeed << expectedArt(48, 44, {{2, 15, bar(5, 2)}});
        QTest::newRow("CAN deletes the area's data")
            << Page + "|\n" + Cancel + Gs + bytes({'$', 24, 0}) + Esc + bytes({'$', 20, 0}) + "|" + FormFeed
            << expectedArt(48, 44, {{6, 19, bar(33, 2)}});
        QTest::newRow("CAN drops the line waiting") << Page + "|" + Cancel + Esc + bytes({'$', 20, 0}) + "|" + FormFeed
                                                    << expectedArt(48, 44, {{6, 19, bar(33, 2)}});
        QTest::newRow("ESC FF prints the page and keeps it")
            << Page + "|" + Esc + "\x0c" + Esc + bytes({'$', 20, 0}) + "|" + FormFeed
            << expectedArt(48, 88, {{6, 19, bar(13, 2)}, {50, 63, bar(13, 2) + bar(18, 2)}});
        QTest::newRow("ESC S drops the page") << Page + "|" + Esc + "S|\n" << expectedArt(48, 30, {{2, 15, bar(5, 2)}});
        QTest::newRow("ESC @ leaves page mode") << Page + "|" + Esc + "@|\n"
                                                << expectedArt(48, 30, {{2, 15, bar(5, 2)}});
        // ESC 3 of page mode is its own: standard mode goes on at 30 dots a line.
        QTest::newRow("FF, then standard mode with its own line spacing")
            << Page + Esc + bytes({'3', 10}) + FormFeed + "|\n|\n"
            << expectedArt(48, 104, {{46, 59, bar(5, 2)}, {76, 89, bar(5, 2)}});
        QTest::newRow("ESC 3 in standard mode, not in page mode")
            << Esc + bytes({'3', 10}) + Page + "|\n|" + FormFeed
            << expectedArt(48, 44, {{6, 19, bar(13, 2)}, {36, 43, bar(13, 2)}});
        // ESC SP 4 puts 4 dots after each character in page mode only: the second '|' of the page
        // starts at 16, that of standard mode at 12.
        QTest::newRow("ESC SP in page mode, its own")
            << Page + Esc + bytes({' ', 4}) + "||" + FormFeed + "||\n"
            << expectedArt(48, 74, {{6, 19, bar(13, 2) + bar(14, 2)}, {46, 59, bar(5, 2) + bar(10, 2)}});
        QTest::newRow("ESC SP in standard mode, not in page mode")
            << Esc + bytes({' ', 4}) + Page + "||" + FormFeed + "||\n"
            << expectedArt(48, 74, {{6, 19, bar(13, 2) + bar(10, 2)}, {46, 59, bar(5, 2) + bar(14, 2)}});
        QTest::newRow("ESC a 2 in page mode, kept for standard mode")
            << Page + Esc + bytes({'a', 2}) + "|" + FormFeed + "|\n"
            << expectedArt(48, 74, {{6, 19, bar(13, 2)}, {46, 59, bar(41, 2)}});
        QTest::newRow("ESC { 1 in page mode, kept for standard mode")
            << Page + Esc + bytes({'{', 1}) + "|" + FormFeed + "|\n"
            << expectedArt(48, 74, {{6, 19, bar(13, 2)}, {52, 65, bar(41, 2)}});
        QTest::newRow("GS L 8 in page mode, kept for standard mode")
            << Page + Gs + bytes({'L', 8, 0}) + "|" + FormFeed + "|\n"
            << expectedArt(48, 74, {{6, 19, bar(13, 2)}, {46, 59, bar(13, 2)}});
        QTest::newRow("a cut after ESC FF cuts the paper, the page stays")
            << Page + "|" + Esc + "\x0c" + Gs + bytes({'V', 65, 6}) + FormFeed
            << expectedArt(48, 50, {{6, 19, bar(13, 2)}});
    }

    void printed()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        const Run run = print(stream + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QVERIFY2(run.report.refused == 0, qPrintable(run.report.text()));
        QVERIFY(!run.receipts.isEmpty());
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QLatin1Char('\n') + run.report.text()));
    }

    // Refused with the reason; nothing else lost: after ESC @ a line prints as ever.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("reason");

        QTest::newRow("ESC L in the middle of a line")
            << QByteArray("|") + Esc + "L" << QStringLiteral("ESC L: page mode is selected only at the beginning");
        QTest::newRow("ESC L in page mode") << Page + Esc + "L" << QStringLiteral("ESC L: already in page mode");
        QTest::newRow("ESC S in standard mode") << Esc + "S" << QStringLiteral("ESC S: only in page mode");
        QTest::newRow("ESC FF in standard mode") << Esc + "\x0c" << QStringLiteral("ESC FF: only in page mode");
        QTest::newRow("FF in standard mode") << FormFeed << QStringLiteral("FF: only in page mode");
        QTest::newRow("CAN in standard mode") << Cancel << QStringLiteral("CAN: only in page mode");
        QTest::newRow("GS $ in standard mode") << Gs + bytes({'$', 0, 0}) << QStringLiteral("GS $ 0 0: only in page");
        QTest::newRow("GS \\ in standard mode")
            << Gs + bytes({'\\', 1, 0}) << QStringLiteral("GS \\ 1 0: only in page mode");
        QTest::newRow("ESC W, no width") << area(0, 0, 0, 10) << QStringLiteral("at least a dot each way");
        QTest::newRow("ESC W, no height") << Page + area(0, 0, 10, 0) << QStringLiteral("at least a dot each way");
        QTest::newRow("ESC W starting past the paper")
            << area(48, 0, 10, 10) << QStringLiteral("start 48, 0 is outside the printable area of 48 x 1662");
        QTest::newRow("ESC W starting below the printable area")
            << area(0, 1662, 10, 10) << QStringLiteral("start 0, 1662 is outside");
        QTest::newRow("ESC T 4") << Esc + bytes({'T', 4}) << QStringLiteral("must be 0 to 3 (or 48 to 51)");
        QTest::newRow("ESC T 52") << Page + Esc + bytes({'T', 52}) << QStringLiteral("must be 0 to 3 (or 48 to 51)");
        QTest::newRow("GS $ past the area's depth")
            << Page + Gs + bytes({'$', 40, 0}) << QStringLiteral("40 dots down is outside the print area, 40 dots");
        QTest::newRow("GS \\ above the area")
            << Page + Gs + bytes({'\\', 0xE0, 0xFF}) << QStringLiteral("-8 dots down is outside");
        QTest::newRow("ESC $ past the area's line")
            << Page + Esc + bytes({'$', 33, 0}) << QStringLiteral("past the print area of 32");
        QTest::newRow("FS p in page mode")
            << Esc + "L" + Fs + bytes({'p', 1, 0}) << QStringLiteral("do not print in page mode");
    }

    void refused()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, reason);
        const Run run = print(stream + Esc + "@|\n" + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QVERIFY2(run.report.refused == 1, qPrintable(run.report.text()));
        QVERIFY2(reportSays(run.report, reason), qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
        const QString difference = artDifference(art(run.receipts[0].image), expectedArt(48, 30, {{2, 15, bar(5, 2)}}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QLatin1Char('\n') + run.report.text()));
    }

    // ESC W past the printable area is fitted to it, with a warning.
    void areaFitted()
    {
        const Run run = print(Esc + "L" + area(40, 0, 20, 10) + "|" + FormFeed + Esc + "i");
        QCOMPARE(run.report.refused, 0);
        QVERIFY2(reportSays(run.report, QStringLiteral("ESC W 40 0 0 0 20 0 10 0: print area 8 x 10 dots at 40, 0 "
                                                       "(20 x 10 dots asked for")),
                 qPrintable(run.report.text()));
        QCOMPARE(run.report.warnings, 1);
        QCOMPARE(run.receipts.size(), 1);
        // Of the character only the dots in the 8 columns from 40 show: its stroke at 45 and 46,
        // rows 2 to 9.
        const QString difference = artDifference(art(run.receipts[0].image), expectedArt(48, 10, {{2, 9, bar(45, 2)}}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // FF puts the area back to its default, the whole printable area; ESC T stays.
    void formFeedResetsTheArea()
    {
        const Run run = print(Esc + bytes({'T', 2}) + Page + FormFeed + Esc + "L" + Corner + FormFeed + Esc + "i");
        QVERIFY2(run.report.refused == 0, qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
        const QStringList picture = art(run.receipts[0].image);
        QCOMPARE(picture.size(), 44 + 1662);
        // Direction 2 from the lower right of 48 x 1662: the corner's rows 22 and 23 land on rows
        // 1639 and 1638 of that page, its dots at columns 47 and 46.
        QCOMPARE(picture[44 + 1638], QString(bar(47, 1)));
        QCOMPARE(picture[44 + 1639], QString(bar(46, 2)));
    }

    // A stream that ends in page mode prints no page, and says so.
    void endInPageMode()
    {
        const Run run = print(QByteArray("|\n") + Page + "|\n");
        QCOMPARE(run.report.refused, 0);
        QVERIFY2(reportSays(run.report, QStringLiteral("the stream ended in page mode")),
                 qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
        QCOMPARE(run.receipts[0].image.height(), 30);
    }

    // Every page-mode command named in the report as it was read.
    void reported_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("words");

        QTest::newRow("ESC L") << Esc + "L"
                               << QStringLiteral("ESC L: page mode, print area 48 x 1662 dots at 0, 0, direction 0 "
                                                 "(left to right from the upper left)");
        QTest::newRow("ESC W in standard mode")
            << area(8, 4, 32, 40) << QStringLiteral("ESC W 8 0 4 0 32 0 40 0: print area 32 x 40 dots at 8, 4, kept");
        QTest::newRow("ESC T in standard mode")
            << Esc + bytes({'T', 1})
            << QStringLiteral("ESC T 1: print direction 1 (bottom to top from the lower "
                              "left), kept for page mode");
        QTest::newRow("GS $") << Page + Gs + bytes({'$', 30, 0})
                              << QStringLiteral("GS $ 30 0: vertical print position 30 dots from the start");
        QTest::newRow("GS \\") << Page + Gs + bytes({'\\', 6, 0})
                               << QStringLiteral("GS \\ 6 0: vertical print position 30 dots");
        QTest::newRow("FF") << Page + FormFeed << QStringLiteral("FF: page printed, 48 x 44 dots; standard mode again");
        QTest::newRow("ESC FF") << Page + Esc + "\x0c"
                                << QStringLiteral("ESC FF: page printed, 48 x 44 dots; the page kept");
        QTest::newRow("ESC S") << Page + Esc + "S" << QStringLiteral("ESC S: standard mode again, the page dropped");
        QTest::newRow("CAN") << Page + Cancel
                             << QStringLiteral("CAN: the print data in the area 32 x 40 dots at 8, 4 deleted");
        QTest::newRow("ESC @ in page mode") << Page + Esc + "@" << QStringLiteral("page mode left");
    }

    void reported()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, words);
        const Run run = print(stream);
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QVERIFY2(reportSays(run.report, words), qPrintable(run.report.text()));
    }

    // A label as a label program lays it out on 200-dot paper: an area of 160 x 120 dots at 16, 8,
    // a title across it, a small picture under it, a QR code at the right and a line up the left
    // edge, printed with FF and cut.
    void labelLayout()
    {
        QByteArray s = Esc + "@" + Esc + "L" + area(16, 8, 160, 120);
        s += "||";                                                          // title, first base line
        s += Gs + bytes({'$', 60, 0}) + Esc + bytes({'$', 0, 0});           // under it
        s += Gs + bytes({'v', '0', 0, 1, 0, 8, 0}) + QByteArray(8, '\xff'); // an 8 x 8 square
        s += Gs + bytes({'(', 'k', 3, 0, 49, 67, 2});                       // QR modules of 2 dots
        s += Gs + bytes({'(', 'k', 10, 0, 49, 80, 48}) + "LABEL-1";         // its data
        s += Gs + bytes({'$', 50, 0}) + Esc + bytes({'$', 100, 0});         // standing on 50, from 100
        s += Gs + bytes({'(', 'k', 3, 0, 49, 81, 48});                      // printed there
        s += Esc + bytes({'T', 1}) + "||";                                  // up the left edge
        s += FormFeed + Esc + "i";
        const Run run = print(s, 200);
        QVERIFY2(run.report.unknownBytes == 0 && run.report.refused == 0, qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
        const QImage& label = run.receipts[0].image;
        QCOMPARE(label.size(), QSize(200, 128));
        QVERIFY(reportSays(run.report, QStringLiteral("QR code, 21 x 21 modules")));

        // The QR code: 21 modules of 2 dots, 42 x 42, its lower left on base line 50 at 100: rows
        // 8 to 49 and columns 100 to 141 of the area, 16 to 57 and 116 to 157 of the paper.
        // Everything else is white but for the title, the square and the line up the edge.
        QStringList expected = expectedArt(200, 128, {});
        const auto put = [&expected](int x, int y) { expected[y][x] = QLatin1Char('#'); };
        for (int y = 10; y <= 23; ++y) { // title: '|' at 5, 6 and 17, 18 of the area, rows 2 to 15
            for (int x : {21, 22, 33, 34})
                put(x, y);
        }
        for (int y = 60; y <= 67; ++y) { // the square: rows 52 to 59 of the area, columns 0 to 7
            for (int x = 16; x <= 23; ++x)
                put(x, y);
        }
        // Up from the lower left: along 5, 6 and 17, 18 are rows 127 - 5 ... of the paper, the
        // stroke's rows 2 to 15 columns 18 to 31.
        for (int y : {121, 122, 109, 110}) {
            for (int x = 18; x <= 31; ++x)
                put(x, y);
        }
        QStringList got = art(label);
        for (int y = 16; y <= 57; ++y) {
            for (int x = 116; x <= 157; ++x)
                got[y][x] = QLatin1Char('.');
        }
        const QString difference = artDifference(got, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QLatin1Char('\n') + run.report.text()));

        // Its three finder patterns where they belong: dark 7-module squares (14 dots) at the top
        // left, top right and bottom left, a light ring inside, a dark 3 x 3 heart.
        const QStringList full = art(label);
        for (const QPoint& corner : {QPoint(116, 16), QPoint(144, 16), QPoint(116, 44)}) {
            const auto at = [&](int mx, int my) { return full[corner.y() + my * 2][corner.x() + mx * 2]; };
            for (int i = 0; i < 7; ++i) {
                QCOMPARE(at(i, 0), QLatin1Char('#'));
                QCOMPARE(at(i, 6), QLatin1Char('#'));
                QCOMPARE(at(0, i), QLatin1Char('#'));
                QCOMPARE(at(6, i), QLatin1Char('#'));
            }
            for (int i = 1; i < 6; ++i) {
                QCOMPARE(at(i, 1), QLatin1Char('.'));
                QCOMPARE(at(1, i), QLatin1Char('.'));
            }
            QCOMPARE(at(3, 3), QLatin1Char('#'));
        }

        // And a reader reads it off the label, enlarged as a camera would see it.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(), "zbarimg is not installed");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QImage enlarged = label.convertToFormat(QImage::Format_RGB32).scaled(800, 512);
        QCOMPARE(decode(enlarged, folder.path()), QStringList{QStringLiteral("QR-Code:LABEL-1")});
    }
};

QTEST_GUILESS_MAIN(TestPageMode)
#include "tst_pagemode.moc"
