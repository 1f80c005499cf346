// The commands point-of-sale programs send beyond the basic ones: print positions and motion units,
// upside-down and italic printing, double-byte settings, the buzzer, graphics in the print buffer,
// the cuts with a feed, and what comes after the last cut. Each against a picture worked out by
// hand from the command references, with their limits and the values they refuse.
#include "CodeReaders.h"
#include "DotArt.h"
#include "PrinterStreams.h"
#include "TestWorkFolder.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/PrinterModels.h"
#include "virtualprinter/VirtualPrinter.h"

#include <QBuffer>
#include <QTest>

#include <initializer_list>

namespace {

using Run = StreamRun;

Run print(QByteArrayView stream, int paperWidth = 48)
{
    return printStream(stream, paperWidth);
}

// A stream on the printer of a model as --model sets it up; no model: the printer's defaults.
Run printOn(const QString& model, QByteArrayView stream)
{
    VirtualPrinterOptions options;
    if (!model.isEmpty()) {
        const std::optional<PrinterModel> m = PrinterModels::find(model);
        if (!m)
            qFatal("no model %s", qPrintable(model));
        options.paperWidth = m->dots;
        options.dotsPerInch = m->dotsPerInch;
        options.fonts = m->fonts;
        options.colours = m->colours;
        options.legacyControls = m->legacyControls;
    }
    return printStream(stream, options);
}

// The rows of a picture that hold black, as runs: their first row, how many rows, and the first
// and last black dot across them.
struct Band
{
    int top = 0;
    int height = 0;
    int left = 0;
    int right = -1;
    int width() const { return right - left + 1; }
};

QList<Band> blackBands(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QList<Band> bands;
    bool inBand = false;
    for (int y = 0; y < rgb.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) == qRgb(0, 0, 0)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand) {
            bands.append({y, 0, left, right});
            inBand = true;
        }
        Band& b = bands.last();
        ++b.height;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
    }
    return bands;
}

// GS ( L with its body: m = 48, fn and the rest.
QByteArray graphics(int fn, const QByteArray& rest)
{
    const int length = int(rest.size()) + 2;
    return Gs + bytes({'(', 'L', length & 0xFF, length >> 8, 48, fn}) + rest;
}

} // namespace

class TestReceiptCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One '|' (dots 5 and 6 of its 12-dot cell, rows 2 to 15) on 48-dot paper at 203 dots an inch.
    void printed_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("ESC $ 20") << Esc + bytes({'$', 20, 0}) + "|\n" << expectedArt(48, 30, {{2, 15, bar(25, 2)}});
        QTest::newRow("ESC $ 0 after a character: back to the start, over it")
            << QByteArray("|") + Esc + bytes({'$', 0, 0}) + "|\n"
            << expectedArt(48, 30, {{2, 15, bar(5, 2)}});
        QTest::newRow("ESC $ 36, the last character place") << Esc + bytes({'$', 36, 0}) + "|\n"
                                                            << expectedArt(48, 30, {{2, 15, bar(41, 2)}});
        // 1/101 inch at 203 dots an inch: 10 units are 2030 / 101 = 20.09, 20 dots.
        QTest::newRow("GS P 101 0, ESC $ 10") << Gs + bytes({'P', 101, 0}) + Esc + bytes({'$', 10, 0}) + "|\n"
                                              << expectedArt(48, 30, {{2, 15, bar(25, 2)}});
        QTest::newRow("GS P 0 0, the default: ESC $ in dots")
            << Gs + bytes({'P', 0, 0}) + Esc + bytes({'$', 20, 0}) + "|\n"
            << expectedArt(48, 30, {{2, 15, bar(25, 2)}});
        QTest::newRow("ESC \\ 12 after a character") << QByteArray("|") + Esc + bytes({'\\', 12, 0}) + "|\n"
                                                     << expectedArt(48, 30, {{2, 15, bar(5, 2) + bar(22, 2)}});
        QTest::newRow("ESC \\ -12 after two characters") << QByteArray("||") + Esc + bytes({'\\', 0xF4, 0xFF}) + "|\n"
                                                         << expectedArt(48, 30, {{2, 15, bar(5, 2) + bar(10, 2)}});
        QTest::newRow("GS P 101 0, ESC \\ 6: 12 dots")
            << Gs + bytes({'P', 101, 0}) + "|" + Esc + bytes({'\\', 6, 0}) + "|\n"
            << expectedArt(48, 30, {{2, 15, bar(5, 2) + bar(22, 2)}});
        QTest::newRow("GS P 101 0, GS L 5: 10 dots") << Gs + bytes({'P', 101, 0}) + Gs + bytes({'L', 5, 0}) + "|\n"
                                                     << expectedArt(48, 30, {{2, 15, bar(15, 2)}});
        QTest::newRow("GS P 101 0, GS W 12 and ESC a 1: centred in 24")
            << Gs + bytes({'P', 101, 0}) + Gs + bytes({'W', 12, 0}) + Esc + bytes({'a', 1}) + "|\n"
            << expectedArt(48, 30, {{2, 15, bar(11, 2)}});
        QTest::newRow("GS P 0 101, ESC J 20: 40 dots")
            << Gs + bytes({'P', 0, 101}) + "|" + Esc + bytes({'J', 20}) << expectedArt(48, 40, {{2, 15, bar(5, 2)}});
        QTest::newRow("GS P 0 101, ESC 3 12: 24 dots")
            << Gs + bytes({'P', 0, 101}) + Esc + bytes({'3', 12}) + "|\n|\n"
            << expectedArt(48, 48, {{2, 15, bar(5, 2)}, {26, 39, bar(5, 2)}});
        QTest::newRow("ESC @ puts the motion units back")
            << Gs + bytes({'P', 101, 0}) + Esc + "@" + Esc + bytes({'$', 20, 0}) + "|\n"
            << expectedArt(48, 30, {{2, 15, bar(25, 2)}});
        // Turned half round across the paper: x to 47 - x, row y of 24 to 23 - y.
        QTest::newRow("ESC { 1, upside down") << Esc + bytes({'{', 1}) + "|\n"
                                              << expectedArt(48, 30, {{8, 21, bar(41, 2)}});
        QTest::newRow("ESC { 1 then 0") << Esc + bytes({'{', 1}) + "|\n" + Esc + bytes({'{', 0}) + "|\n"
                                        << expectedArt(48, 60, {{8, 21, bar(41, 2)}, {32, 45, bar(5, 2)}});
        // A row leans (23 - y) / 6 dots right: rows 2 to 5 by 3, 6 to 11 by 2, 12 to 15 by 1.
        QTest::newRow("ESC 4 1, italic") << Esc + bytes({'4', 1}) + "|\n"
                                         << expectedArt(48, 30,
                                                        {{2, 5, bar(8, 2)}, {6, 11, bar(7, 2)}, {12, 15, bar(6, 2)}});
        QTest::newRow("ESC 4 0, upright again") << Esc + bytes({'4', 1}) + Esc + bytes({'4', 0}) + "|\n"
                                                << expectedArt(48, 30, {{2, 15, bar(5, 2)}});
        QTest::newRow("double-byte settings leave single bytes as they are")
            << Fs + "&" + Fs + bytes({'-', 1}) + Fs + bytes({'S', 2, 2}) + Fs + bytes({'C', 1}) + Fs +
                   bytes({'(', 'A', 2, 0, 48, 1}) + "|\n" + Fs + "."
            << expectedArt(48, 30, {{2, 15, bar(5, 2)}});
        QTest::newRow("ESC B 3 2, buzzer") << Esc + bytes({'B', 3, 2}) + "|\n"
                                           << expectedArt(48, 30, {{2, 15, bar(5, 2)}});
        // The buffered graphic, 3 x 2 dots (#.# and .#.), twice as wide: 6 x 2 at the left.
        QTest::newRow("GS ( L 112, bx 2, then 50")
            << graphics(112, bytes({48, 2, 1, 49, 3, 0, 2, 0, 0xA0, 0x40})) + graphics(50, {})
            << expectedArt(48, 2, {{0, 0, "##..##"}, {1, 1, "..##.."}});
        QTest::newRow("GS 8 L 112, by 2, then GS ( L 2")
            << Gs + bytes({'8', 'L', 12, 0, 0, 0, 48, 112, 48, 1, 2, 49, 3, 0, 2, 0, 0xA0, 0x40}) + graphics(2, {})
            << expectedArt(48, 4, {{0, 1, "#.#"}, {2, 3, ".#."}});
        // Column format: a column's bytes from the top, bit 7 the top dot.
        QTest::newRow("GS ( L 113, 2 x 8, then 50")
            << graphics(113, bytes({48, 1, 1, 49, 2, 0, 8, 0, 0x81, 0xFF})) + graphics(50, {})
            << expectedArt(48, 8, {{0, 0, "##"}, {1, 6, ".#"}, {7, 7, "##"}});
        QTest::newRow("GS ( L 49, 180 dpi reference density, then text") << graphics(49, bytes({50, 50})) + "|\n"
                                                                         << expectedArt(48, 30, {{2, 15, bar(5, 2)}});
    }

    void printed()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        const Run run = print(stream + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QVERIFY2(run.report.refused == 0, qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QLatin1Char('\n') + run.report.text()));
    }

    // Each model's fonts, measured on paper: a line of full blocks (PC437 DB, black over the whole
    // cell) one longer than the line holds is that many cells wide and one cell high, and the last
    // block goes on to the next line. Font C only where the model has it; elsewhere ESC M 2 is
    // refused and font A stays. ESC ! chooses between A and B, also after font C.
    void modelFonts_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("select");
        QTest::addColumn<int>("cellWidth");
        QTest::addColumn<int>("cellHeight");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("report"); // a report line's words

        const QByteArray escM0 = Esc + bytes({'M', 0});
        const QByteArray escM1 = Esc + bytes({'M', 1});
        const QByteArray escM2 = Esc + bytes({'M', 2});
        const QByteArray escM50 = Esc + bytes({'M', 50});
        const QByteArray escBang1 = Esc + bytes({'!', 1});
        const QByteArray escBang0 = Esc + bytes({'!', 0});
        const QString noC = QStringLiteral("font 2 is not in this printer (0 or 1, 48 or 49)");

        QTest::newRow("no model, A") << QString() << escM0 << 12 << 24 << 48 << QStringLiteral("font A (12 x 24)");
        QTest::newRow("no model, B") << QString() << escM1 << 9 << 17 << 64 << QStringLiteral("font B (9 x 17)");
        QTest::newRow("no model, no C") << QString() << escM2 << 12 << 24 << 48 << noC;
        QTest::newRow("58mm, A") << "58mm" << escM0 << 12 << 24 << 32 << QStringLiteral("font A (12 x 24)");
        QTest::newRow("58mm, B") << "58mm" << escM1 << 9 << 17 << 42 << QStringLiteral("font B (9 x 17)");
        QTest::newRow("58mm, no C") << "58mm" << escM2 << 12 << 24 << 32 << noC;
        QTest::newRow("80mm, A") << "80mm" << escM0 << 12 << 24 << 48 << QStringLiteral("font A (12 x 24)");
        QTest::newRow("80mm, B") << "80mm" << escM1 << 9 << 17 << 64 << QStringLiteral("font B (9 x 17)");
        QTest::newRow("80mm, C") << "80mm" << escM2 << 9 << 24 << 64 << QStringLiteral("font C (9 x 24)");
        QTest::newRow("80mm, C as 50") << "80mm" << escM50 << 9 << 24 << 64 << QStringLiteral("font C (9 x 24)");
        QTest::newRow("80mm, no D") << "80mm" << Esc + bytes({'M', 3}) << 12 << 24 << 48
                                    << QStringLiteral("font 3 is not in this printer (0 to 2, 48 to 50)");
        QTest::newRow("80mm, C then ESC ! 1: B")
            << "80mm" << escM2 + escBang1 << 9 << 17 << 64 << QStringLiteral("print mode: font B (9 x 17)");
        QTest::newRow("80mm, C then ESC ! 0: A")
            << "80mm" << escM2 + escBang0 << 12 << 24 << 48 << QStringLiteral("print mode: font A (12 x 24)");
        QTest::newRow("80mm, C then ESC @: A")
            << "80mm" << escM2 + Esc + "@" << 12 << 24 << 48 << QStringLiteral("font C (9 x 24)");
        QTest::newRow("80mm-512, A") << "80mm-512" << escM0 << 12 << 24 << 42 << QStringLiteral("font A (12 x 24)");
        QTest::newRow("80mm-512, B") << "80mm-512" << escM1 << 9 << 17 << 56 << QStringLiteral("font B (9 x 17)");
        QTest::newRow("80mm-512, no C") << "80mm-512" << escM50 << 12 << 24 << 42
                                        << QStringLiteral("font 50 is not in this printer (0 or 1, 48 or 49)");
        QTest::newRow("3inch, A") << "3inch" << escM0 << 12 << 24 << 53 << QStringLiteral("font A (12 x 24)");
        QTest::newRow("3inch, B") << "3inch" << escM1 << 8 << 16 << 80 << QStringLiteral("font B (8 x 16)");
        QTest::newRow("3inch, B by ESC !")
            << "3inch" << escBang1 << 8 << 16 << 80 << QStringLiteral("print mode: font B (8 x 16)");
        QTest::newRow("3inch, no C") << "3inch" << escM2 << 12 << 24 << 53 << noC;
    }

    void modelFonts()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, select);
        QFETCH(int, cellWidth);
        QFETCH(int, cellHeight);
        QFETCH(int, columns);
        QFETCH(QString, report);
        const Run run = printOn(model, select + QByteArray(columns + 1, '\xDB') + "\n" + Esc + "i");
        QVERIFY2(reportSays(run.report, report), qPrintable(run.report.text()));
        QCOMPARE(run.report.refused, report.contains(QLatin1String("not in this printer")) ? 1 : 0);
        QCOMPARE(run.receipts.size(), 1);
        const QList<Band> bands = blackBands(run.receipts[0].image);
        QCOMPARE(bands.size(), 2);
        QCOMPARE(bands[0].left, 0);
        QCOMPARE(bands[0].width(), columns * cellWidth);
        QCOMPARE(bands[0].height, cellHeight);
        QCOMPARE(bands[1].left, 0);
        QCOMPARE(bands[1].width(), cellWidth);
        QCOMPARE(bands[1].height, cellHeight);
    }

    // Font C draws the grid in font B's columns and font A's rows: '|' is dots 4 and 5 of its
    // 9-dot cell (as in font B), rows 2 to 15 (as in font A).
    void fontCGlyph()
    {
        const Run run = printOn(QStringLiteral("80mm"), Esc + bytes({'M', 2}) + "|\n" + Esc + "i");
        QCOMPARE(run.receipts.size(), 1);
        QStringList rows = art(run.receipts[0].image);
        for (QString& row : rows)
            row.truncate(9);
        const QString difference = artDifference(rows, expectedArt(9, 30, {{2, 15, bar(4, 1)}}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Values outside the references' ranges: refused with the reason, nothing else lost; what
    // follows still prints.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("reason");

        QTest::newRow("ESC $ past the print area")
            << Esc + bytes({'$', 49, 0}) << QStringLiteral("past the print area");
        QTest::newRow("ESC \\ before the line's start")
            << QByteArray("|") + Esc + bytes({'\\', 0xF0, 0xFF}) << QStringLiteral("outside the print area");
        QTest::newRow("ESC { in the middle of a line")
            << QByteArray("|") + Esc + bytes({'{', 1}) << QStringLiteral("only at the beginning of a line");
        QTest::newRow("FS - 3") << Fs + bytes({'-', 3}) << QStringLiteral("double-byte underline must be 0, 1 or 2");
        QTest::newRow("FS C 3") << Fs + bytes({'C', 3}) << QStringLiteral("code system must be 0 to 2");
        QTest::newRow("FS ( A font 2") << Fs + bytes({'(', 'A', 2, 0, 48, 2})
                                       << QStringLiteral("double-byte font must be 0 or 1");
        QTest::newRow("ESC B 0 1") << Esc + bytes({'B', 0, 1}) << QStringLiteral("must be 1 to 9");
        QTest::newRow("ESC B 1 10") << Esc + bytes({'B', 1, 10}) << QStringLiteral("must be 1 to 9");
        QTest::newRow("GS V 99 n") << Gs + bytes({'V', 99}) << QStringLiteral("no such cut");
        QTest::newRow("GS ( L 50 with nothing stored") << graphics(50, {}) << QStringLiteral("no graphic is stored");
        QTest::newRow("GS ( L 50 with a parameter") << graphics(50, bytes({0})) << QStringLiteral("takes 2");
        QTest::newRow("GS ( L 112, a = 52: tones")
            << graphics(112, bytes({52, 1, 1, 49, 8, 0, 1, 0, 0xFF})) << QStringLiteral("a must be 48");
        QTest::newRow("GS ( L 112, bx = 3")
            << graphics(112, bytes({48, 3, 1, 49, 8, 0, 1, 0, 0xFF})) << QStringLiteral("bx and by must be 1 or 2");
        QTest::newRow("GS ( L 112, by = 0")
            << graphics(112, bytes({48, 1, 0, 49, 8, 0, 1, 0, 0xFF})) << QStringLiteral("bx and by must be 1 or 2");
        QTest::newRow("GS ( L 112, second colour")
            << graphics(112, bytes({48, 1, 1, 50, 8, 0, 1, 0, 0xFF})) << QStringLiteral("c must be 49");
        QTest::newRow("GS ( L 112, no width")
            << graphics(112, bytes({48, 1, 1, 49, 0, 0, 1, 0})) << QStringLiteral("beyond 1 to 2047");
        QTest::newRow("GS ( L 112, 2048 wide")
            << graphics(112, bytes({48, 1, 1, 49, 0, 8, 1, 0}) + QByteArray(256, '\xff'))
            << QStringLiteral("beyond 1 to 2047");
        QTest::newRow("GS ( L 112, 1663 high")
            << graphics(112, bytes({48, 1, 1, 49, 8, 0, 0x7f, 6}) + QByteArray(1663, '\xff'))
            << QStringLiteral("1662 rows");
        QTest::newRow("GS ( L 112, 832 high at by 2")
            << graphics(112, bytes({48, 1, 2, 49, 8, 0, 0x40, 3}) + QByteArray(832, '\xff'))
            << QStringLiteral("831 rows");
        QTest::newRow("GS ( L 112, data short of the size")
            << graphics(112, bytes({48, 1, 1, 49, 8, 0, 2, 0, 0xFF})) << QStringLiteral("take 2 bytes");
        QTest::newRow("GS ( L 49, 180 x 360") << graphics(49, bytes({50, 51})) << QStringLiteral("50 50 or 51 51");
    }

    void refused()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, reason);
        const Run run = print(stream + "\n|\n" + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QVERIFY2(run.report.refused == 1, qPrintable(run.report.text()));
        QVERIFY2(reportSays(run.report, reason), qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
    }

    // GS V with a feed: n in vertical motion units before the cut.
    void cutsWithFeed_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("words");

        QTest::newRow("GS V 65 24") << Gs + bytes({'V', 65, 24}) << 54 << QStringLiteral("fed 24 dot(s), then a full");
        QTest::newRow("GS V 66 0") << Gs + bytes({'V', 66, 0}) << 30 << QStringLiteral("then a partial cut");
        QTest::newRow("GS V 97 24") << Gs + bytes({'V', 97, 24}) << 54 << QStringLiteral("fed 24 dot(s), then a full");
        QTest::newRow("GS V 98 10") << Gs + bytes({'V', 98, 10}) << 40
                                    << QStringLiteral("fed 10 dot(s), then a partial");
        QTest::newRow("GS V 103 10") << Gs + bytes({'V', 103, 10}) << 40 << QStringLiteral("back to the print start");
        QTest::newRow("GS V 104 255") << Gs + bytes({'V', 104, 255}) << 285 << QStringLiteral("partial cut, then back");
        QTest::newRow("GS P 0 101, GS V 65 10: 20 dots")
            << Gs + bytes({'P', 0, 101}) + Gs + bytes({'V', 65, 10}) << 50 << QStringLiteral("fed 20 dot(s)");
    }

    void cutsWithFeed()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, height);
        QFETCH(QString, words);
        const Run run = print(QByteArray("|\n") + stream);
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(run.receipts.size(), 1);
        QVERIFY(run.receipts[0].cut);
        QCOMPARE(run.receipts[0].image.height(), height);
        QVERIFY2(reportSays(run.report, words), qPrintable(run.report.text()));
    }

    // Bytes after the last cut that print nothing start no receipt; the report counts them.
    void afterTheLastCut_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("receipts");
        QTest::addColumn<QString>("words");

        QTest::newRow("line feeds") << QByteArray("\n\n") << 1 << QStringLiteral("2 bytes after the last cut");
        QTest::newRow("ESC @") << Esc + "@" << 1 << QStringLiteral("2 bytes after the last cut");
        QTest::newRow("ESC @ and ESC d 3")
            << Esc + "@" + Esc + bytes({'d', 3}) << 1 << QStringLiteral("5 bytes after the last cut");
        QTest::newRow("nothing") << QByteArray() << 1 << QString();
        QTest::newRow("a character: an unfinished receipt")
            << QByteArray("|\n") << 2 << QStringLiteral("unfinished receipt 2");
    }

    void afterTheLastCut()
    {
        QFETCH(QByteArray, after);
        QFETCH(int, receipts);
        QFETCH(QString, words);
        const Run run = print(QByteArray("|\n") + Esc + "i" + after);
        QCOMPARE(run.receipts.size(), receipts);
        QCOMPARE(run.report.unknownBytes, 0);
        if (!words.isEmpty())
            QVERIFY2(reportSays(run.report, words), qPrintable(run.report.text()));
        if (receipts == 1)
            QVERIFY(run.receipts[0].cut);
    }

    // ESC t n: a byte of the upper half as the character the table gives it, as the references
    // print the tables.
    void codeTables_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("character");

        QTest::newRow("PC860 a tilde") << 3 << 0x84 << QStringLiteral("\u00E3");
        QTest::newRow("PC863 E grave") << 4 << 0x91 << QStringLiteral("\u00C8");
        QTest::newRow("PC865 o stroke") << 5 << 0x9B << QStringLiteral("\u00F8");
        QTest::newRow("PC857 G breve") << 13 << 0xA6 << QStringLiteral("\u011E");
        QTest::newRow("PC737 Alpha") << 14 << 0x80 << QStringLiteral("\u0391");
        QTest::newRow("ISO 8859-7 Alpha") << 15 << 0xC1 << QStringLiteral("\u0391");
        QTest::newRow("PC866 A") << 17 << 0x80 << QStringLiteral("\u0410");
        QTest::newRow("PC866 ya") << 17 << 0xEF << QStringLiteral("\u044F");
        QTest::newRow("PC852 a ogonek") << 18 << 0xA5 << QStringLiteral("\u0105");
        QTest::newRow("PC775 A ogonek") << 33 << 0xB5 << QStringLiteral("\u0104");
        QTest::newRow("PC855 small dje") << 34 << 0x80 << QStringLiteral("\u0452");
        QTest::newRow("PC861 eth") << 35 << 0x8C << QStringLiteral("\u00F0");
        QTest::newRow("PC862 alef") << 36 << 0x80 << QStringLiteral("\u05D0");
        QTest::newRow("ISO 8859-2 A ogonek") << 39 << 0xA1 << QStringLiteral("\u0104");
        QTest::newRow("ISO 8859-15 euro") << 40 << 0xA4 << QStringLiteral("\u20AC");
        QTest::newRow("WPC1250 S caron") << 45 << 0x8A << QStringLiteral("\u0160");
        QTest::newRow("WPC1251 A") << 46 << 0xC0 << QStringLiteral("\u0410");
        QTest::newRow("WPC1253 Alpha") << 47 << 0xC1 << QStringLiteral("\u0391");
        QTest::newRow("WPC1254 G breve") << 48 << 0xD0 << QStringLiteral("\u011E");
        QTest::newRow("WPC1255 alef") << 49 << 0xE0 << QStringLiteral("\u05D0");
        QTest::newRow("WPC1256 alef") << 50 << 0xC7 << QStringLiteral("\u0627");
        QTest::newRow("WPC1257 A ogonek") << 51 << 0xC0 << QStringLiteral("\u0104");
        QTest::newRow("Katakana: printed as PC437") << 1 << 0x9C << QStringLiteral("\u00A3");
    }

    void codeTables()
    {
        QFETCH(int, table);
        QFETCH(int, byte);
        QFETCH(QString, character);
        const Run run = print(Esc + bytes({'t', table, byte}) + "\n" + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QVERIFY2(reportSays(run.report, QStringLiteral("text: 1 character, 1 line feed: \"%1\\n\"").arg(character)),
                 qPrintable(run.report.text()));
    }

    // A receipt as a point-of-sale program sends it with these commands: columns by ESC $ and
    // ESC \ after GS P, a logo stored by function 112 and printed by function 50, an upside-down
    // line, a Cyrillic line in PC866 and a Greek one in PC737, a PDF417 code and a GS1 DataBar
    // centred, a cut with a feed and a line feed after it. Every byte is understood and nothing
    // refused; the codes read back.
    void pointOfSaleReceipt()
    {
        QByteArray s = Esc + "@" + Gs + bytes({'P', 203, 203});
        s += graphics(112, bytes({48, 2, 2, 49, 16, 0, 2, 0, 0xFF, 0xFF, 0x80, 0x01})) + graphics(50, {});
        s += QByteArray("Tea") + Esc + bytes({'$', 0x80, 0x01}) + "2.50\n";
        s += QByteArray("Cake") + Esc + bytes({'\\', 0x7C, 0x01}) + "3.10\n";
        s += Esc + bytes({'{', 1}) + "THANK YOU\n" + Esc + bytes({'{', 0});
        s += Esc + bytes({'t', 17}) + bytes({0x91, 0xAF, 0xA0, 0xE1, 0xA8, 0xA1, 0xAE}) + "\n"; // Спасибо
        s += Esc + bytes({'t', 14}) + bytes({0x84, 0xAC, 0xAE, 0x98, 0xA8, 0xA0, 0xA9, 0xAB, 0xE9}) + "\n"; // Ευχαριστώ
        const QByteArray ticket("TICKET 0042 TEA 2.50 CAKE 3.10");
        s += Esc + bytes({'t', 0}) + Esc + bytes({'a', 1}) + Gs + bytes({'(', 'k', 3, 0, 48, 67, 2});
        s += Gs + bytes({'(', 'k', int(ticket.size()) + 3, 0, 48, 80, 48}) + ticket + Gs +
             bytes({'(', 'k', 3, 0, 48, 81, 48});
        s += Gs + bytes({'h', 60, 0x1d, 'w', 2, 0x1d, 'k', 75, 13}) + "0950123456789" + Esc + bytes({'a', 0});
        s += Gs + bytes({'V', 66, 30}) + "\n" + Esc + "@";
        const Run run = print(s, 576);
        QVERIFY2(run.report.unknownBytes == 0 && run.report.refused == 0, qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
        QVERIFY(reportSays(run.report, QStringLiteral("the buffered graphic printed, 32 x 4 dots")));
        QVERIFY(reportSays(run.report, QStringLiteral("print position 384 dots")));
        QVERIFY(reportSays(run.report, QStringLiteral("\u0421\u043F\u0430\u0441\u0438\u0431\u043E")));
        QVERIFY(reportSays(run.report, QStringLiteral("\u0395\u03C5\u03C7\u03B1\u03C1\u03B9\u03C3\u03C4\u03CE")));
        QVERIFY(reportSays(run.report, QStringLiteral("after the last cut printed nothing")));
        QCOMPARE(CodeReaders::zxing(run.receipts[0].image, ZXing::BarcodeFormat::PDF417).text,
                 QString::fromLatin1(ticket));
        TestWorkFolder folder;
        QCOMPARE(CodeReaders::zbar(run.receipts[0].image, folder.path()),
                 QStringList{QStringLiteral("DataBar:0109501234567891")});
        // The logo: rows 0 and 1 across 32 dots, rows 2 and 3 its first and last dot pairs.
        const QStringList picture = art(run.receipts[0].image);
        QCOMPARE(picture[0].left(34), QString(32, QLatin1Char('#')) + QStringLiteral(".."));
        QCOMPARE(picture[3].left(34), QStringLiteral("##") + QString(28, QLatin1Char('.')) + QStringLiteral("##.."));
        // "2.50" from dot 384 on the first text line; nothing before it after "Tea".
        const int top = 4;
        bool blackAfter = false;
        bool blackBetween = false;
        for (int y = top; y < top + 24; ++y) {
            blackBetween = blackBetween || picture[y].mid(36, 384 - 36).contains(QLatin1Char('#'));
            blackAfter = blackAfter || picture[y].mid(384, 48).contains(QLatin1Char('#'));
        }
        QVERIFY(!blackBetween);
        QVERIFY(blackAfter);
    }

    // Pictures follow ESC a as codes do, in every way a picture is sent, within the left margin
    // and print area: #.# over .#. (8 dots wide where the data is whole bytes) at the left, in
    // the middle of what is free (rounded down) or at the right of 48-dot paper.
    void justifiedPictures_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("setup"); // before ESC a: a left margin, say

        const QByteArray raster = Gs + bytes({'v', '0', 0, 1, 0, 2, 0, 0xA0, 0x40});
        const QByteArray buffered = graphics(112, bytes({48, 1, 1, 49, 3, 0, 2, 0, 0xA0, 0x40})) + graphics(50, {});
        const QByteArray buffered8 = Gs +
                                     bytes({'8', 'L', 12, 0, 0, 0, 48, 112, 48, 1, 1, 49, 3, 0, 2, 0, 0xA0, 0x40}) +
                                     Gs + bytes({'8', 'L', 2, 0, 0, 0, 48, 50});
        const QByteArray nvGraphic =
            graphics(67, bytes({48, 'A', 'B', 1, 3, 0, 2, 0, 49, 0xA0, 0x40})) + graphics(69, bytes({'A', 'B', 1, 1}));
        // FS q of one 8 x 8 image, its columns from the left, bit 7 the top dot: the same picture
        // in its top two rows.
        const QByteArray nvImage =
            Fs + bytes({'q', 1, 1, 0, 1, 0, 0x80, 0x40, 0x80, 0, 0, 0, 0, 0}) + Fs + bytes({'p', 1, 0});
        const QByteArray margin = Gs + bytes({'L', 6, 0}) + Gs + bytes({'W', 30, 0});

        QTest::newRow("raster") << raster << 8 << 2 << QByteArray();
        QTest::newRow("buffered graphic") << buffered << 3 << 2 << QByteArray();
        QTest::newRow("buffered graphic by GS 8 L") << buffered8 << 3 << 2 << QByteArray();
        QTest::newRow("NV graphic") << nvGraphic << 3 << 2 << QByteArray();
        QTest::newRow("NV bit image") << nvImage << 8 << 8 << QByteArray();
        QTest::newRow("raster in a margin of 6 and an area of 30") << raster << 8 << 2 << margin;
        QTest::newRow("NV graphic in a margin of 6 and an area of 30") << nvGraphic << 3 << 2 << margin;
    }

    void justifiedPictures()
    {
        QFETCH(QByteArray, picture);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, setup);
        const int margin = setup.isEmpty() ? 0 : 6;
        const int area = setup.isEmpty() ? 48 : 30;
        for (int n : {0, 1, 2}) {
            const Run run = print(setup + Esc + bytes({'a', n}) + picture + Esc + "i");
            QVERIFY2(run.report.unknownBytes == 0 && run.report.refused == 0, qPrintable(run.report.text()));
            QCOMPARE(run.receipts.size(), 1);
            const int left = margin + (n == 0 ? 0 : n == 1 ? (area - width) / 2 : area - width);
            const QStringList expected =
                expectedArt(48, height, {{0, 0, QByteArray(left, '.') + "#.#"}, {1, 1, QByteArray(left, '.') + ".#."}});
            const QString difference = artDifference(art(run.receipts[0].image), expected);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("ESC a %1: ").arg(n) + difference));
        }
    }

    // A command of the families with a length (ESC (, FS (, GS ( and GS 8) whose function this
    // printer does not know: read to its end by its length, reported as not understood with all
    // its bytes, nothing of it printed, and the '|' after it prints as it would alone.
    void unknownFunctions_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("words");

        QTest::newRow("ESC ( Z") << Esc + bytes({'(', 'Z', 3, 0}) + "ABC" << QStringLiteral("ESC ( Z: not understood");
        QTest::newRow("FS ( Z") << Fs + bytes({'(', 'Z', 2, 0}) + "AB" << QStringLiteral("FS ( Z: not understood");
        QTest::newRow("GS ( Z") << Gs + bytes({'(', 'Z', 4, 0}) + "AB\nC" << QStringLiteral("GS ( Z: not understood");
        QTest::newRow("GS ( with no parameters")
            << Gs + bytes({'(', 'z', 0, 0}) << QStringLiteral("GS ( z: not understood");
        QTest::newRow("GS 8 Z") << Gs + bytes({'8', 'Z', 3, 0, 0, 0}) + "ABC"
                                << QStringLiteral("GS 8 Z: not understood");
        QTest::newRow("GS ( a control byte")
            << Gs + bytes({'(', 0x01, 1, 0}) + "A" << QStringLiteral("GS ( 0x01: not understood");
        QTest::newRow("ESC ( A function 50")
            << Esc + bytes({'(', 'A', 3, 0, 50}) + "AB" << QStringLiteral("ESC ( A function 50: not understood");
        QTest::newRow("FS ( A function 49")
            << Fs + bytes({'(', 'A', 2, 0, 49}) + "A" << QStringLiteral("FS ( A function 49: not understood");
        QTest::newRow("FS ( C function 99")
            << Fs + bytes({'(', 'C', 2, 0, 99}) + "A" << QStringLiteral("FS ( C function 99: not understood");
        QTest::newRow("FS ( E function 99")
            << Fs + bytes({'(', 'E', 2, 0, 99}) + "A" << QStringLiteral("FS ( E function 99: not understood");
        QTest::newRow("GS ( E function 99")
            << Gs + bytes({'(', 'E', 2, 0, 99}) + "A" << QStringLiteral("GS ( E function 99: not understood");
        QTest::newRow("GS ( k QR code function 99")
            << Gs + bytes({'(', 'k', 4, 0, 49, 99, 48}) + "A" << QStringLiteral("QR code function 199: not understood");
        QTest::newRow("GS ( k symbol 55")
            << Gs + bytes({'(', 'k', 4, 0, 55, 80, 48}) + "A" << QStringLiteral("symbol 55: not understood");
        QTest::newRow("GS ( L function 96") << graphics(96, "AB") << QStringLiteral("function 96 is not understood");
        QTest::newRow("GS 8 L with m = 49")
            << Gs + bytes({'8', 'L', 3, 0, 0, 0, 49, 50}) + "A" << QStringLiteral("with m = 49: not understood");
    }

    void unknownFunctions()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, words);
        const Run alone = print(QByteArray("|\n") + Esc + "i");
        const Run run = print(command + "|\n" + Esc + "i");
        QVERIFY2(reportSays(run.report, words), qPrintable(run.report.text()));
        const QList<PrinterEvent> unknown = run.report.eventsOf(PrinterEvent::Kind::NotUnderstood);
        QCOMPARE(unknown.size(), 1);
        QCOMPARE(unknown[0].offset, qint64(0));
        QCOMPARE(unknown[0].length, qint64(command.size()));
        QCOMPARE(run.report.unknownBytes, qint64(command.size()));
        QCOMPARE(run.report.refused, 0);
        QVERIFY2(reportSays(run.report, QStringLiteral("text: 1 character, 1 line feed: \"|\\n\"")),
                 qPrintable(run.report.text()));
        QCOMPARE(run.receipts.size(), 1);
        QCOMPARE(art(run.receipts[0].image), art(alone.receipts[0].image));
    }

    // ESC R n: the twelve bytes each set changes, as the references' tables give them, in the
    // report and on paper; every one of them has a glyph.
    void internationalSets_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("character");

        QTest::newRow("U.S.A. #") << 0 << 0x23 << QStringLiteral("#");
        QTest::newRow("France a grave") << 1 << 0x40 << QStringLiteral("\u00E0");
        QTest::newRow("France degree") << 1 << 0x5B << QStringLiteral("\u00B0");
        QTest::newRow("France diaeresis") << 1 << 0x7E << QStringLiteral("\u00A8");
        QTest::newRow("Germany section") << 2 << 0x40 << QStringLiteral("\u00A7");
        QTest::newRow("Germany sharp s") << 2 << 0x7E << QStringLiteral("\u00DF");
        QTest::newRow("U.K. pound") << 3 << 0x23 << QStringLiteral("\u00A3");
        QTest::newRow("U.K. keeps $") << 3 << 0x24 << QStringLiteral("$");
        QTest::newRow("Denmark I AE") << 4 << 0x5B << QStringLiteral("\u00C6");
        QTest::newRow("Denmark I keeps ~") << 4 << 0x7E << QStringLiteral("~");
        QTest::newRow("Sweden currency") << 5 << 0x24 << QStringLiteral("\u00A4");
        QTest::newRow("Sweden u diaeresis") << 5 << 0x7E << QStringLiteral("\u00FC");
        QTest::newRow("Italy u grave") << 6 << 0x60 << QStringLiteral("\u00F9");
        QTest::newRow("Italy i grave") << 6 << 0x7E << QStringLiteral("\u00EC");
        QTest::newRow("Spain I peseta") << 7 << 0x23 << QStringLiteral("\u20A7");
        QTest::newRow("Spain I inverted question") << 7 << 0x5D << QStringLiteral("\u00BF");
        QTest::newRow("Japan yen") << 8 << 0x5C << QStringLiteral("\u00A5");
        QTest::newRow("Norway E acute") << 9 << 0x40 << QStringLiteral("\u00C9");
        QTest::newRow("Denmark II keeps $") << 10 << 0x24 << QStringLiteral("$");
        QTest::newRow("Denmark II U diaeresis") << 10 << 0x5E << QStringLiteral("\u00DC");
        QTest::newRow("Spain II a acute") << 11 << 0x40 << QStringLiteral("\u00E1");
        QTest::newRow("Spain II keeps `") << 11 << 0x60 << QStringLiteral("`");
        QTest::newRow("Latin America u diaeresis") << 12 << 0x60 << QStringLiteral("\u00FC");
        QTest::newRow("Korea won") << 13 << 0x5C << QStringLiteral("\u20A9");
        QTest::newRow("Slovenia/Croatia Z caron") << 14 << 0x40 << QStringLiteral("\u017D");
        QTest::newRow("Slovenia/Croatia d stroke") << 14 << 0x7C << QStringLiteral("\u0111");
        QTest::newRow("Slovenia/Croatia D stroke") << 14 << 0x5C << QStringLiteral("\u0110");
        QTest::newRow("China yen") << 15 << 0x24 << QStringLiteral("\u00A5");
        QTest::newRow("Vietnam dong") << 16 << 0x24 << QStringLiteral("\u20AB");
        QTest::newRow("letters stay") << 2 << 0x41 << QStringLiteral("A");
    }

    void internationalSets()
    {
        QFETCH(int, set);
        QFETCH(int, byte);
        QFETCH(QString, character);
        const Run run = print(Esc + bytes({'R', set, byte}) + "\n" + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QVERIFY2(run.report.refused == 0 && run.report.warnings == 0, qPrintable(run.report.text()));
        QVERIFY2(reportSays(run.report, QStringLiteral("text: 1 character, 1 line feed: \"%1\\n\"").arg(character)),
                 qPrintable(run.report.text()));
    }

    // On paper a set's character is the one the code tables print: the pound of U.K. is PC437's
    // 0x9C, and so on. ESC @ goes back to U.S.A.
    void internationalSetsOnPaper_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("same");

        QTest::newRow("U.K. pound") << Esc + bytes({'R', 3, 0x23}) << bytes({0x9C});
        QTest::newRow("Japan yen") << Esc + bytes({'R', 8, 0x5C}) << bytes({0x9D});
        QTest::newRow("Spain I peseta") << Esc + bytes({'R', 7, 0x23}) << bytes({0x9E});
        QTest::newRow("Spain II n tilde") << Esc + bytes({'R', 11, 0x7C}) << bytes({0xA4});
        QTest::newRow("Germany A diaeresis") << Esc + bytes({'R', 2, 0x5B}) << bytes({0x8E});
        QTest::newRow("ESC @ back to U.S.A.") << Esc + bytes({'R', 3}) + Esc + "@" + "#" << QByteArray("#");
    }

    void internationalSetsOnPaper()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, same);
        const Run run = print(stream + "\n" + Esc + "i");
        const Run expected = print(same + "\n" + Esc + "i");
        QCOMPARE(run.receipts.size(), 1);
        QCOMPARE(art(run.receipts[0].image), art(expected.receipts[0].image));
    }

    // ESC R with a number no set has, and the Arabia set, which has no table here.
    void internationalSetsRefused()
    {
        const Run run = print(Esc + bytes({'R', 18}) + "#\n" + Esc + "i");
        QCOMPARE(run.report.refused, 1);
        QVERIFY(reportSays(run.report, QStringLiteral("no international character set 18")));
        QVERIFY(reportSays(run.report, QStringLiteral("\"#\\n\"")));
        const Run arabia = print(Esc + bytes({'R', 17}) + "#\n" + Esc + "i");
        QCOMPARE(arabia.report.warnings, 1);
        QVERIFY(reportSays(arabia.report, QStringLiteral("printed as U.S.A.")));
    }

    // FS ( C function 48: text in UTF-8 after m = 2, decoded into characters; a broken sequence is
    // one replacement character; m = 1 goes back to one byte a character.
    void utf8Text_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");

        QTest::newRow("two bytes") << QByteArray("Gr\xC3\xBC\xC3\x9F") << QStringLiteral("Gr\u00FC\u00DF");
        QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC 5") << QStringLiteral("\u20AC 5");
        QTest::newRow("Cyrillic") << QByteArray("\xD0\x90\xD1\x8F") << QStringLiteral("\u0410\u044F");
        QTest::newRow("broken off") << QByteArray("\xC3"
                                                  "A")
                                    << QStringLiteral("\uFFFDA");
        QTest::newRow("a lone continuation byte") << QByteArray("\x80"
                                                                "B")
                                                  << QStringLiteral("\uFFFDB");
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QStringLiteral("\uFFFD\uFFFD");
        QTest::newRow("overlong in three bytes") << QByteArray("\xE0\x81\x81"
                                                               "C")
                                                 << QStringLiteral("\uFFFDC");
        QTest::newRow("four bytes, past the glyphs") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
    }

    void utf8Text()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        const QByteArray utf8 = Fs + bytes({'(', 'C', 2, 0, 48, 2});
        const Run run = print(utf8 + text + "\n" + Esc + "i", 576);
        QCOMPARE(run.report.unknownBytes, 0);
        QCOMPARE(run.report.refused, 0);
        QVERIFY2(reportSays(run.report, QStringLiteral("text in UTF-8")), qPrintable(run.report.text()));
        QVERIFY2(reportSays(run.report, QStringLiteral("\"%1\\n\"").arg(shown)), qPrintable(run.report.text()));
    }

    // UTF-8 on paper: e acute as PC437's 0x82; back to one byte, 0x82 is PC437's again.
    void utf8OnPaper()
    {
        const QByteArray utf8 = Fs + bytes({'(', 'C', 2, 0, 48, 50});
        const QByteArray oneByte = Fs + bytes({'(', 'C', 2, 0, 48, 49});
        const Run run = print(utf8 + "\xC3\xA9\n" + oneByte + "\x82\n" + Esc + "i");
        const Run expected = print(QByteArray("\x82\n\x82\n") + Esc + "i");
        QCOMPARE(run.report.refused, 0);
        QCOMPARE(art(run.receipts[0].image), art(expected.receipts[0].image));
    }

    // Commands that print nothing, each with its line in the report; the '|' after them prints as
    // it would alone.
    void reportedInWords_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("warnings");

        QTest::newRow("ESC ? 65") << Esc + bytes({'?', 65})
                                  << QStringLiteral("ESC ? 65: user-defined character 65 "
                                                    "cancelled")
                                  << 0;
        QTest::newRow("ESC ( A function 48") << Esc + bytes({'(', 'A', 4, 0, 48, 55, 3, 10})
                                             << QStringLiteral("buzzer: sound 55, 3 beep(s), each cycle 1000 ms") << 0;
        QTest::newRow("ESC ( A function 97") << Esc + bytes({'(', 'A', 5, 0, 97, 100, 2, 5, 3})
                                             << QStringLiteral("2 beep(s), 500 ms on and 300 ms off") << 0;
        QTest::newRow("FS ( E function 62") << Fs + bytes({'(', 'E', 6, 0, 62, 2, 'L', 'G', 49, 3})
                                            << QStringLiteral("top logo: NV graphics \"LG\", centred, 3 line(s)") << 0;
        QTest::newRow("FS ( E function 63") << Fs + bytes({'(', 'E', 5, 0, 63, 2, 'L', 'G', 50})
                                            << QStringLiteral("bottom logo: NV graphics \"LG\", at the right") << 0;
        QTest::newRow("FS ( E function 60") << Fs + bytes({'(', 'E', 6, 0, 60, 2, 48, 'C', 'L', 'R'})
                                            << QStringLiteral("the top logo's settings cancelled") << 0;
        QTest::newRow("FS ( E function 65")
            << Fs + bytes({'(', 'E', 4, 0, 65, 2, 49, 49}) << QStringLiteral("bottom logo printing disabled") << 0;
        QTest::newRow("FS ( C function 48, one byte")
            << Fs + bytes({'(', 'C', 2, 0, 48, 1}) << QStringLiteral("one byte a character") << 0;
        QTest::newRow("GS ( E function 2")
            << Gs + bytes({'(', 'E', 4, 0, 2, 'O', 'U', 'T'}) << QStringLiteral("user setting mode ended") << 0;
        QTest::newRow("GS ( E function 3") << Gs + bytes({'(', 'E', 10, 0, 3, 1, 49, 48, 50, 50, 50, 50, 50, 50})
                                           << QStringLiteral("GS ( E function 3: memory switches set") << 0;
        QTest::newRow("GS ( E function 4") << Gs + bytes({'(', 'E', 2, 0, 4, 1})
                                           << QStringLiteral("memory switch settings asked for: this printer does "
                                                             "not answer")
                                           << 1;
        QTest::newRow("GS ( E function 1")
            << Gs + bytes({'(', 'E', 3, 0, 1, 'I', 'N'}) << QStringLiteral("user setting mode entered") << 0;
        QTest::newRow("ESC r 1 on one colour")
            << Esc + bytes({'r', 1}) << QStringLiteral("this printer prints one colour, so black") << 1;
        QTest::newRow("ESC r 48") << Esc + bytes({'r', 48}) << QStringLiteral("print colour: black") << 0;
    }

    void reportedInWords()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, words);
        QFETCH(int, warnings);
        const Run alone = print(QByteArray("|\n") + Esc + "i");
        const Run run = print(command + "|\n" + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QVERIFY2(run.report.refused == 0 && run.report.warnings == warnings, qPrintable(run.report.text()));
        QVERIFY2(reportSays(run.report, words), qPrintable(run.report.text()));
        QCOMPARE(art(run.receipts[0].image), art(alone.receipts[0].image));
    }

    // Values the references do not allow: refused, nothing else lost.
    void settingsRefused_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("reason");

        QTest::newRow("ESC ? 31") << Esc + bytes({'?', 31}) << QStringLiteral("must be 32 to 126");
        QTest::newRow("ESC r 2") << Esc + bytes({'r', 2}) << QStringLiteral("must be 0 or 1");
        QTest::newRow("ESC ( A 48 short")
            << Esc + bytes({'(', 'A', 3, 0, 48, 1, 1}) << QStringLiteral("function 48 takes 4");
        QTest::newRow("FS ( C 48 m 3") << Fs + bytes({'(', 'C', 2, 0, 48, 3}) << QStringLiteral("function 48 takes m");
        QTest::newRow("FS ( E 62 a 51") << Fs + bytes({'(', 'E', 6, 0, 62, 2, 'L', 'G', 51, 0})
                                        << QStringLiteral("the top logo stays");
        QTest::newRow("GS ( E 2 without OUT")
            << Gs + bytes({'(', 'E', 4, 0, 2, 'O', 'F', 'F'}) << QStringLiteral("takes \"OUT\"");
    }

    void settingsRefused()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, reason);
        const Run run = print(command + "|\n" + Esc + "i");
        QCOMPARE(run.report.unknownBytes, 0);
        QVERIFY2(run.report.refused == 1, qPrintable(run.report.text()));
        QVERIFY2(reportSays(run.report, reason), qPrintable(run.report.text()));
        QVERIFY2(reportSays(run.report, QStringLiteral("\"|\\n\"")), qPrintable(run.report.text()));
    }

    // The two-colour model: ESC r 1 prints the line in red ('?' in the dot pictures), ESC r 0
    // black again; the legacy bytes: SO doubles the width to the line's end, DC4 ends it, ESC 5
    // ends italic, BEL sounds. On the one-colour 80mm model the same bytes print black, and SO,
    // DC4, BEL and ESC 5 are not understood there.
    void twoColourModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("unknown");

        const QByteArray red = Esc + bytes({'r', 1});
        const QByteArray black = Esc + bytes({'r', 0});
        const QByteArray so("\x0e", 1);
        const QByteArray dc4("\x14", 1);
        QTest::newRow("red then black") << "80mm-2colour" << red + "|\n" + black + "|\n"
                                        << expectedArt(576, 60, {{2, 15, ".....??"}, {32, 45, bar(5, 2)}}) << 0;
        QTest::newRow("red after the line's start is refused")
            << "80mm-2colour" << QByteArray("|") + red + "|\n"
            << expectedArt(576, 30, {{2, 15, bar(5, 2) + bar(10, 2)}}) << 0;
        QTest::newRow("one colour: black") << "80mm" << red + "|\n" + black + "|\n"
                                           << expectedArt(576, 60, {{2, 15, bar(5, 2)}, {32, 45, bar(5, 2)}}) << 0;
        // '|' at dots 5 and 6 of its cell; twice as wide, dots 10 to 13 of a 24-dot cell.
        QTest::newRow("SO for one line") << "80mm-2colour" << so + "|\n|\n"
                                         << expectedArt(576, 60, {{2, 15, bar(10, 4)}, {32, 45, bar(5, 2)}}) << 0;
        QTest::newRow("DC4 ends SO") << "80mm-2colour" << so + "|" + dc4 + "|\n"
                                     << expectedArt(576, 30, {{2, 15, bar(10, 4) + bar(15, 2)}}) << 0;
        QTest::newRow("ESC 5 ends ESC 4") << "80mm-2colour" << Esc + bytes({'4', 1}) + Esc + "5" + "|\n"
                                          << expectedArt(576, 30, {{2, 15, bar(5, 2)}}) << 0;
        QTest::newRow("BEL") << "80mm-2colour" << QByteArray("\a|\n") << expectedArt(576, 30, {{2, 15, bar(5, 2)}})
                             << 0;
        QTest::newRow("80mm: SO, DC4 and BEL not understood") << "80mm" << so + "|" + dc4 + "\a\n"
                                                              << expectedArt(576, 30, {{2, 15, bar(5, 2)}}) << 3;
        QTest::newRow("80mm: ESC 5 not understood") << "80mm" << Esc + "5|\n"
                                                    << expectedArt(576, 30, {{2, 15, bar(5, 2)}}) << 2;
    }

    void twoColourModel()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QFETCH(int, unknown);
        const Run run = printOn(model, stream + Esc + "i");
        QCOMPARE(run.report.unknownBytes, unknown);
        QCOMPARE(run.receipts.size(), 1);
        const QString difference = artDifference(art(run.receipts[0].image), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QLatin1Char('\n') + run.report.text()));
    }

    // A picture wider than what the left margin leaves: cut at the paper edge, and said so.
    void pictureCutAfterTheMargin()
    {
        const QByteArray raster = Gs + bytes({'v', '0', 0, 2, 0, 1, 0, 0xFF, 0xFF});
        const Run run = print(Gs + bytes({'L', 40, 0}) + raster + Esc + "i");
        QCOMPARE(run.receipts.size(), 1);
        const QString difference =
            artDifference(art(run.receipts[0].image), expectedArt(48, 1, {{0, 0, QByteArray(40, '.') + "########"}}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY2(
            reportSays(run.report, QStringLiteral("starts 40 dots in after the left margin: cut at the paper edge")),
            qPrintable(run.report.text()));
    }

    // The receipt as it is saved: a PNG whose red dots stay red, the black ones black.
    void redInThePng()
    {
        const Run run = printOn(QStringLiteral("80mm-2colour"),
                                Esc + bytes({'r', 1}) + "|\n" + Esc + bytes({'r', 0}) + "|\n" + Esc + "i");
        QCOMPARE(run.receipts.size(), 1);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(run.receipts[0].image.save(&buffer, "PNG"));
        const QImage saved = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), QSize(576, 60));
        QCOMPARE(saved.pixel(5, 2), qRgb(255, 0, 0));
        QCOMPARE(saved.pixel(4, 2), qRgb(255, 255, 255));
        QCOMPARE(saved.pixel(5, 32), qRgb(0, 0, 0));
    }

    // A buffered graphic is printed once: function 50 empties the buffer.
    void bufferedGraphicPrintsOnce()
    {
        const Run run = print(graphics(112, bytes({48, 1, 1, 49, 8, 0, 1, 0, 0xFF})) + graphics(50, {}) +
                              graphics(50, {}) + Esc + "i");
        QCOMPARE(run.report.refused, 1);
        QCOMPARE(run.receipts.size(), 1);
        QCOMPARE(run.receipts[0].image.height(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReceiptCommands)
#include "tst_receiptcommands.moc"
