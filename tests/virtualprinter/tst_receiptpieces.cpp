// The pieces a receipt is printed from, each on its own: characters in their styles on one line,
// the code tables, and barcodes and QR codes, against pictures worked out by hand and, for the
// codes, against an independent decoder.
#include "DotArt.h"
#include "TestWorkFolder.h"

#include "virtualprinter/CodeTables.h"
#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/ReceiptCodes.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/ReceiptLine.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <initializer_list>

namespace {

using ReceiptGlyphs::Font;

// A bar of dots: `width` white, then `black` black, padded to the line.
QString bar(int white, int black)
{
    return QString(white, QLatin1Char('.')) + QString(black, QLatin1Char('#'));
}

QStringList lineOf(std::initializer_list<char32_t> text, const TextStyle& style, LineArea area,
                   Alignment alignment = Alignment::Left, const std::vector<int>& tabs = {})
{
    ReceiptLine line(area);
    for (char32_t c : text) {
        if (c == U'\t')
            line.tab(tabs);
        else
            line.addChar(c, style);
    }
    return line.render(alignment).art();
}

LineArea paper(int width)
{
    return {width, 0, width};
}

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

// The code on white paper with a quiet zone around it, as a reader sees it on a receipt.
QImage onPaper(const DotImage& code)
{
    DotImage paper(code.width() + 80, code.height() + 80);
    paper.draw(code, 40, 40);
    return paper.toImage();
}

} // namespace

class TestReceiptPieces final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void styles_data();
    void styles();
    void sizes();
    void alignment_data();
    void alignment();
    void tabs_data();
    void tabs();
    void baseLine();
    void fullLine();
    void areaWithinPaper();
    void accentsAndBoxes();
    void codeTables_data();
    void codeTables();
    void missingGlyph();
    void qrModules();
    void refusedCodes_data();
    void refusedCodes();
    void barcodePicture();
    void decodes_data();
    void decodes();
    void composerFeeds();
    void composerSettings_data();
    void composerSettings();
    void composerCodeTable();
    void composerColumnImage();
    void composerCodes();
    void commandTable();
};

// One '|' (the grid's middle column, rows 0 to 6) in each style. In font A the column is dots 5
// and 6 and the rows are dots 2 to 15 of the 12 x 24 cell.
void TestReceiptPieces::styles_data()
{
    QTest::addColumn<TextStyle>("style");
    QTest::addColumn<QStringList>("expected");

    TextStyle plain;
    QTest::newRow("plain") << plain << expectedArt(12, 24, {{2, 15, ".....##....."}});

    TextStyle bold;
    bold.bold = true; // every stroke printed twice, one dot apart
    QTest::newRow("bold") << bold << expectedArt(12, 24, {{2, 15, ".....###...."}});

    TextStyle under1;
    under1.underline = 1;
    QTest::newRow("underline 1 dot") << under1
                                     << expectedArt(12, 24, {{2, 15, ".....##....."}, {23, 23, "############"}});

    TextStyle under2;
    under2.underline = 2;
    QTest::newRow("underline 2 dots") << under2
                                      << expectedArt(12, 24, {{2, 15, ".....##....."}, {22, 23, "############"}});

    TextStyle reverse;
    reverse.reverse = true;
    reverse.underline = 2; // does not show on black
    QTest::newRow("white on black")
        << reverse << expectedArt(12, 24, {{0, 1, "############"}, {2, 15, "#####..#####"}, {16, 23, "############"}});

    TextStyle boldReverse = reverse;
    boldReverse.bold = true;
    QTest::newRow("bold white on black")
        << boldReverse
        << expectedArt(12, 24, {{0, 1, "############"}, {2, 15, "#####...####"}, {16, 23, "############"}});

    TextStyle fontB;
    fontB.font = Font::B; // 9 x 17: the middle column is one dot, x 4; rows 0 to 6 are dots 1 to 12
    QTest::newRow("font B") << fontB << expectedArt(9, 17, {{1, 12, "....#...."}});

    TextStyle spaced;
    spaced.rightSpacing = 3; // the cell is followed by 3 white dots, underlined too
    spaced.underline = 1;
    QTest::newRow("right spacing") << spaced << expectedArt(15, 24, {{2, 15, ".....##"}, {23, 23, "###############"}});

    TextStyle wideSpaced;
    wideSpaced.rightSpacing = 2;
    wideSpaced.widthTimes = 2; // the spacing doubles with the width
    QTest::newRow("right spacing, double width") << wideSpaced << expectedArt(28, 24, {{2, 15, "..........####"}});
}

void TestReceiptPieces::styles()
{
    QFETCH(TextStyle, style);
    QFETCH(QStringList, expected);
    const int width = expected.first().size();
    const QStringList got = lineOf({U'|'}, style, paper(width));
    const QString difference = artDifference(got, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Sizes 1 x 1 to 8 x 8 of one '|': w times as wide and h times as high, the stroke at dots 5w to
// 7w - 1 and the rows from 2h to 16h - 1.
void TestReceiptPieces::sizes()
{
    for (int w = 1; w <= 8; ++w) {
        for (int h = 1; h <= 8; ++h) {
            TextStyle style;
            style.widthTimes = w;
            style.heightTimes = h;
            const QStringList got = lineOf({U'|'}, style, paper(12 * w));
            QStringList expected(24 * h, QString(12 * w, QLatin1Char('.')));
            for (int y = 2 * h; y < 16 * h; ++y)
                expected[y] = bar(5 * w, 2 * w).leftJustified(12 * w, QLatin1Char('.'));
            const QString difference = artDifference(got, expected);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1 x %2: %3").arg(w).arg(h).arg(difference)));
        }
    }
}

// One '|' on a 48-dot paper, with and without a margin and an area: the free room of the area goes
// before the character (right), or half of it (centre).
void TestReceiptPieces::alignment_data()
{
    QTest::addColumn<LineArea>("area");
    QTest::addColumn<Alignment>("alignment");
    QTest::addColumn<int>("stroke");

    QTest::newRow("left") << LineArea{48, 0, 48} << Alignment::Left << 5;
    QTest::newRow("centre") << LineArea{48, 0, 48} << Alignment::Centre << 18 + 5;
    QTest::newRow("right") << LineArea{48, 0, 48} << Alignment::Right << 36 + 5;
    QTest::newRow("margin 4, left") << LineArea{48, 4, 40} << Alignment::Left << 4 + 5;
    QTest::newRow("margin 4, centre") << LineArea{48, 4, 40} << Alignment::Centre << 4 + 14 + 5;
    QTest::newRow("margin 4 area 20, right") << LineArea{48, 4, 20} << Alignment::Right << 4 + 8 + 5;
}

void TestReceiptPieces::alignment()
{
    QFETCH(LineArea, area);
    QFETCH(Alignment, alignment);
    QFETCH(int, stroke);
    const QStringList got = lineOf({U'|'}, TextStyle{}, area, alignment);
    const QString difference = artDifference(got, expectedArt(48, 24, {{2, 15, qPrintable(bar(stroke, 2))}}));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// "|<HT>|": the default stops every 8 characters of font A (96 dots), set stops, and a tab with no
// stop left, which ends the line.
void TestReceiptPieces::tabs_data()
{
    QTest::addColumn<std::vector<int>>("stops");
    QTest::addColumn<int>("paperWidth");
    QTest::addColumn<QStringList>("expected");

    const std::vector<int> every8{96, 192};
    QTest::newRow("default") << every8 << 120 << expectedArt(120, 24, {{2, 15, qPrintable(bar(5, 2) + bar(94, 2))}});
    QTest::newRow("stop at 3 characters")
        << std::vector<int>{36} << 60 << expectedArt(60, 24, {{2, 15, qPrintable(bar(5, 2) + bar(34, 2))}});
    QTest::newRow("stops behind are skipped")
        << std::vector<int>{12, 24} << 48 << expectedArt(48, 24, {{2, 15, qPrintable(bar(5, 2) + bar(22, 2))}});
}

void TestReceiptPieces::tabs()
{
    QFETCH(std::vector<int>, stops);
    QFETCH(int, paperWidth);
    QFETCH(QStringList, expected);
    ReceiptLine line(paper(paperWidth));
    QVERIFY(line.addChar(U'|', TextStyle{}));
    QVERIFY(line.tab(stops));
    QVERIFY(line.addChar(U'|', TextStyle{}));
    const QString difference = artDifference(line.render(Alignment::Left).art(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // No stop beyond the second character: the line is full after the tab.
    ReceiptLine full(paper(paperWidth));
    full.addChar(U'|', TextStyle{});
    QVERIFY(!full.tab({}));
    QCOMPARE(full.position(), paperWidth);
    QVERIFY(!full.addChar(U'|', TextStyle{}));
}

// A normal and a double-height character stand on the same base line.
void TestReceiptPieces::baseLine()
{
    ReceiptLine line(paper(24));
    TextStyle tall;
    tall.heightTimes = 2;
    line.addChar(U'|', tall);
    line.addChar(U'|', TextStyle{});
    QCOMPARE(line.height(), 48);
    const QStringList expected =
        expectedArt(24, 48, {{4, 25, ".....##"}, {26, 31, ".....##..........##"}, {32, 39, ".................##"}});
    const QString difference = artDifference(line.render(Alignment::Left).art(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A character that does not fit is refused, so the caller prints the line first; one wider than
// the whole area still goes on an empty line, cut at the edge.
void TestReceiptPieces::fullLine()
{
    ReceiptLine line(paper(30));
    QVERIFY(line.addChar(U'A', TextStyle{}));
    QVERIFY(line.addChar(U'B', TextStyle{}));
    QVERIFY(!line.addChar(U'C', TextStyle{}));
    QCOMPARE(line.position(), 24);

    ReceiptLine narrow(paper(30));
    TextStyle huge;
    huge.widthTimes = 8;
    QVERIFY(narrow.addChar(U'|', huge));
    QCOMPARE(narrow.render(Alignment::Left).width(), 30);
}

void TestReceiptPieces::areaWithinPaper()
{
    LineArea past{576, 700, 100};
    QVERIFY(past.fitToPaper());
    QCOMPARE(past.leftMargin, 575);
    QCOMPARE(past.width, 1);

    LineArea wide{576, 100, 65535};
    QVERIFY(wide.fitToPaper());
    QCOMPARE(wide.width, 476);

    LineArea fine{576, 10, 500};
    QVERIFY(!fine.fitToPaper());
}

// é is e with an acute accent in the two grid rows above it; ─ spans the cell to join its
// neighbours.
void TestReceiptPieces::accentsAndBoxes()
{
    DotImage cell;
    QVERIFY(ReceiptGlyphs::draw(U'\u00E9', Font::A, cell));
    const QStringList e = cell.art();
    QCOMPARE(e[2], QStringLiteral(".......##..."));
    QCOMPARE(e[4], QStringLiteral(".....##....."));
    QCOMPARE(e[6], QStringLiteral("...######..."));

    QVERIFY(ReceiptGlyphs::draw(U'\u2500', Font::A, cell));
    const QString full(12, QLatin1Char('#'));
    QCOMPARE(cell.art()[11], full);
    QCOMPARE(cell.art()[12], full);
    QCOMPARE(cell.art()[10], QString(12, QLatin1Char('.')));

    QVERIFY(ReceiptGlyphs::draw(U'\u2502', Font::B, cell));
    for (const QString& row : cell.art())
        QCOMPARE(row, QStringLiteral("....#...."));
}

void TestReceiptPieces::codeTables_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("byte");
    QTest::addColumn<uint>("character");

    QTest::newRow("PC437 pound") << 0 << 0x9C << uint(0x00A3);
    QTest::newRow("PC437 box") << 0 << 0xC4 << uint(0x2500);
    QTest::newRow("PC850 dotless i") << 2 << 0xD5 << uint(0x0131);
    QTest::newRow("PC858 euro") << 19 << 0xD5 << uint(0x20AC);
    QTest::newRow("WPC1252 euro") << 16 << 0x80 << uint(0x20AC);
    QTest::newRow("WPC1252 e acute") << 16 << 0xE9 << uint(0x00E9);
    QTest::newRow("Katakana prints as PC437") << 1 << 0x9C << uint(0x00A3);
}

void TestReceiptPieces::codeTables()
{
    QFETCH(int, table);
    QFETCH(int, byte);
    QFETCH(uint, character);
    QCOMPARE(uint(CodeTables::upperHalf(table)[size_t(byte - 0x80)]), character);
    QVERIFY2(ReceiptGlyphs::has(character), "every character of these rows has a glyph");
}

void TestReceiptPieces::missingGlyph()
{
    QCOMPARE(CodeTables::lookup(19).support, CodeTables::Support::Built);
    QCOMPARE(CodeTables::lookup(1).support, CodeTables::Support::AsPc437);
    QCOMPARE(CodeTables::lookup(99).support, CodeTables::Support::Undefined);

    ReceiptLine line(paper(48));
    line.addChar(U'\u4E00', TextStyle{});
    line.addChar(U'A', TextStyle{});
    QCOMPARE(line.missingGlyphs(), 1);
    // The box: its top row across the cell inside 2 white dots each side.
    QCOMPARE(line.render(Alignment::Left).art()[4].left(12), QStringLiteral("..########.."));
}

// A version 1 QR code is 21 x 21 modules; its finder pattern in the top left corner is fixed by the
// symbology, here at 2 dots a module.
void TestReceiptPieces::qrModules()
{
    ReceiptCodes::QrSettings settings;
    settings.moduleSize = 2;
    settings.level = 'M';
    const ReceiptCodes::Printed qr = ReceiptCodes::qrCode("HELLO", settings, 576);
    QVERIFY2(qr.ok, qPrintable(qr.problem));
    QCOMPARE(qr.what, QStringLiteral("QR code, 21 x 21 modules, level M, 5 bytes"));
    QCOMPARE(qr.image.width(), 42);
    QCOMPARE(qr.image.height(), 42);
    const QStringList art = qr.image.art();
    for (int y : {0, 1, 12, 13})
        QCOMPARE(art[y].left(16), QStringLiteral("##############.."));
    for (int y : {2, 3, 10, 11})
        QCOMPARE(art[y].left(16), QStringLiteral("##..........##.."));
    for (int y : {4, 5, 6, 7, 8, 9})
        QCOMPARE(art[y].left(16), QStringLiteral("##..######..##.."));
    QCOMPARE(art[14].left(16), QStringLiteral("................"));
}

void TestReceiptPieces::refusedCodes_data()
{
    QTest::addColumn<int>("m");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("problem");

    QTest::newRow("EAN-13 check digit") << 67 << QByteArray("4006381333932")
                                        << QStringLiteral("EAN-13: the check digit is 2, it should be 1");
    QTest::newRow("UPC-A length") << 0 << QByteArray("1234567890")
                                  << QStringLiteral("UPC-A takes 11 or 12 digits, not 10");
    QTest::newRow("UPC-A letters") << 65 << QByteArray("12345678901A") << QStringLiteral("UPC-A takes digits only");
    QTest::newRow("EAN-8 check digit") << 68 << QByteArray("96385075")
                                       << QStringLiteral("EAN-8: the check digit is 5, it should be 4");
    QTest::newRow("EAN-8 length") << 3 << QByteArray("123456") << QStringLiteral("EAN-8 takes 7 or 8 digits, not 6");
    QTest::newRow("UPC-E number system") << 66 << QByteArray("1234567")
                                         << QStringLiteral("UPC-E needs number system 0, the first digit is 1");
    QTest::newRow("ITF odd") << 70 << QByteArray("12345")
                             << QStringLiteral("ITF takes an even number of digits, not 5");
    QTest::newRow("CODE39 lower case") << 4 << QByteArray("abc") << QStringLiteral("CODE39 has no character 97");
    QTest::newRow("CODABAR without start")
        << 71 << QByteArray("1234B") << QStringLiteral("CODABAR must begin and end with a start/stop character A to D");
    QTest::newRow("CODE128 without code set")
        << 73 << QByteArray("ABC") << QStringLiteral("CODE128 data must start with its code set: {A, {B or {C");
    QTest::newRow("CODE128 set C value") << 73 << QByteArray("{C\x64", 3)
                                         << QStringLiteral("CODE128: code set C takes values 0 to 99, not 100");
    QTest::newRow("255 digits") << 70 << QByteArray(254, '7')
                                << QStringLiteral("ITF: "); // Zint's limit comes before the paper's
    QTest::newRow("no such system") << 7 << QByteArray("1") << QStringLiteral("no barcode system 7");
}

void TestReceiptPieces::refusedCodes()
{
    QFETCH(int, m);
    QFETCH(QByteArray, data);
    QFETCH(QString, problem);
    const ReceiptCodes::Printed printed = ReceiptCodes::barcode(m, data, ReceiptCodes::BarcodeSettings{}, 576);
    QVERIFY(!printed.ok);
    QVERIFY2(printed.problem.startsWith(problem), qPrintable(printed.problem));
    QVERIFY(printed.image.isEmpty());
}

// CODE39 "A": start *, A, stop * of 13 modules each (Zint: wide = 2 modules) and gaps of one; at
// 2 dots a module and 10 dots high, with the text below in font B.
void TestReceiptPieces::barcodePicture()
{
    ReceiptCodes::BarcodeSettings settings;
    settings.moduleWidth = 2;
    settings.height = 10;
    settings.hri = ReceiptCodes::Hri::Below;
    settings.hriFont = Font::B;
    const ReceiptCodes::Printed code = ReceiptCodes::barcode(4, "A", settings, 576);
    QVERIFY2(code.ok, qPrintable(code.problem));
    QCOMPARE(code.image.height(), 10 + 17);
    QVERIFY(code.what.startsWith(QStringLiteral("CODE39 \"*A*\", 1 character, ")));
    const QString bars = code.image.art().first();
    // Every bar and space is 2 or 4 dots: modules of 2 dots, wide ones 2 modules.
    int run = 1;
    for (qsizetype x = 1; x <= bars.size(); ++x) {
        if (x < bars.size() && bars[x] == bars[x - 1]) {
            ++run;
            continue;
        }
        QVERIFY2(run == 2 || run == 4, qPrintable(bars));
        run = 1;
    }
    QCOMPARE(code.image.art()[9], bars);
    QCOMPARE(code.image.art()[10], QString(bars.size(), QLatin1Char('.'))); // the text's blank top row
}

void TestReceiptPieces::decodes_data()
{
    QTest::addColumn<int>("m");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("read");

    QTest::newRow("UPC-A") << 65 << QByteArray("03600029145") << QStringLiteral("EAN-13:0036000291452");
    // Written short as UPC-E 0123450 check 5; the reader gives it back as the long number.
    QTest::newRow("UPC-E") << 1 << QByteArray("01200000345") << QStringLiteral("EAN-13:0012000003455");
    QTest::newRow("EAN-13") << 2 << QByteArray("400638133393") << QStringLiteral("EAN-13:4006381333931");
    QTest::newRow("EAN-8") << 68 << QByteArray("9638507") << QStringLiteral("EAN-8:96385074");
    QTest::newRow("EAN-8 with its check digit") << 3 << QByteArray("96385074") << QStringLiteral("EAN-8:96385074");
    QTest::newRow("CODE39") << 69 << QByteArray("SHOP-42") << QStringLiteral("CODE-39:SHOP-42");
    QTest::newRow("ITF") << 5 << QByteArray("1234567890") << QStringLiteral("I2/5:1234567890");
    QTest::newRow("CODABAR") << 71 << QByteArray("A40156B") << QStringLiteral("Codabar:A40156B");
    QTest::newRow("CODE93") << 72 << QByteArray("RECEIPT 7") << QStringLiteral("CODE-93:RECEIPT 7");
    QTest::newRow("CODE128 set B") << 73 << QByteArray("{BNo. 123456") << QStringLiteral("CODE-128:No. 123456");
    QTest::newRow("CODE128 set C") << 73 << QByteArray("{C\x0c\x22\x38", 5) << QStringLiteral("CODE-128:123456");
}

void TestReceiptPieces::decodes()
{
    QFETCH(int, m);
    QFETCH(QByteArray, data);
    QFETCH(QString, read);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
             "zbarimg (zbar-tools) is needed: scripts/deps.sh installs it");
    TestWorkFolder folder;
    ReceiptCodes::BarcodeSettings settings;
    settings.height = 80;
    settings.hri = ReceiptCodes::Hri::Below;
    const ReceiptCodes::Printed code = ReceiptCodes::barcode(m, data, settings, 576);
    QVERIFY2(code.ok, qPrintable(code.problem));
    QCOMPARE(decode(onPaper(code.image), folder.path()), QStringList{read});

    if (data.startsWith("{B")) {
        ReceiptCodes::QrSettings qr;
        qr.level = 'H';
        const ReceiptCodes::Printed square = ReceiptCodes::qrCode(data, qr, 576);
        QVERIFY2(square.ok, qPrintable(square.problem));
        QCOMPARE(decode(onPaper(square.image), folder.path()),
                 QStringList{QStringLiteral("QR-Code:") + QString::fromLatin1(data)});
    }
}

namespace {

// What a composer printed: each block of dots and how far the paper moved after it.
struct Printed
{
    std::vector<DotImage> blocks;
    std::vector<int> advances;

    ReceiptComposer::Print sink()
    {
        return [this](const DotImage& dots, int advance) {
            blocks.push_back(dots);
            advances.push_back(advance);
        };
    }
};

} // namespace

// A line feeds by the line spacing, or by the line's height when that is more; ESC d and ESC J
// print the line and feed their distance.
void TestReceiptPieces::composerFeeds()
{
    Printed out;
    ReceiptComposer composer(48, out.sink());
    composer.character('|');
    composer.lineFeed();
    composer.lineFeed(); // a blank line
    composer.lineSpacing(0);
    composer.character('|');
    composer.lineFeed();
    composer.feedLines(3); // spacing 0: no distance
    composer.defaultLineSpacing();
    composer.feedLines(2);
    composer.characterSize(0x11);
    composer.character('|');
    composer.feedDots(10);
    QCOMPARE(out.advances, (std::vector<int>{30, 30, 24, 0, 60, 48}));
    QCOMPARE(out.blocks[0].height(), 24);
    QVERIFY(out.blocks[1].isEmpty());
    QCOMPARE(out.blocks[0].art()[2], QStringLiteral(".....##") + QString(41, QLatin1Char('.')));
    QCOMPARE(out.blocks[5].height(), 48);
}

void TestReceiptPieces::composerSettings_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    using K = ReceiptComposer::Kind;
    QTest::newRow("size 8 x 8") << 0 << 0x77 << int(K::Done) << QStringLiteral("character size 8 x 8");
    QTest::newRow("size past 8") << 0 << 0x80 << int(K::Refused)
                                 << QStringLiteral("character size 9 x 1 is past 8 x 8; the size stays as it was");
    QTest::newRow("underline 2") << 1 << 50 << int(K::Done) << QStringLiteral("underline 2 dots");
    QTest::newRow("underline 3") << 1 << 3 << int(K::Refused)
                                 << QStringLiteral(
                                        "underline must be 0, 1 or 2 (or 48 to 50); underline stays as it was");
    QTest::newRow("font C") << 2 << 2 << int(K::Refused)
                            << QStringLiteral(
                                   "font 2 is not in this printer (0 or 1, 48 or 49); the font stays as it was");
    QTest::newRow("code table PC858") << 3 << 19 << int(K::Done) << QStringLiteral("code table 19, PC858 (Euro)");
    QTest::newRow("code table as PC437") << 3 << 1 << int(K::Warning)
                                         << QStringLiteral("code table 1, Katakana: printed as PC437 by this printer");
    QTest::newRow("code table 99") << 3 << 99 << int(K::Refused)
                                   << QStringLiteral(
                                          "no code table 99; the table stays 0, PC437 (USA, standard Europe)");
    QTest::newRow("margin past the paper")
        << 4 << 1000 << int(K::Warning)
        << QStringLiteral("left margin 1000 dots with a print area of 576 is past the "
                          "paper of 576: margin 575, print area 1");
    QTest::newRow("area past the paper") << 5 << 65535 << int(K::Warning)
                                         << QStringLiteral("print area of 65535 dots after a left margin of 0 is past "
                                                           "the paper of 576: print area 576");
    QTest::newRow("barcode width 1") << 6 << 1 << int(K::Refused)
                                     << QStringLiteral("barcode module width must be 2 to 6 dots; it stays 3");
    QTest::newRow("centre") << 7 << 49 << int(K::Done) << QStringLiteral("aligned centre");
}

void TestReceiptPieces::composerSettings()
{
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(int, kind);
    QFETCH(QString, text);
    Printed out;
    ReceiptComposer composer(576, out.sink());
    ReceiptComposer::Outcome outcome;
    switch (command) {
    case 0:
        outcome = composer.characterSize(value);
        break;
    case 1:
        outcome = composer.underline(value);
        break;
    case 2:
        outcome = composer.font(value);
        break;
    case 3:
        outcome = composer.codeTable(value);
        break;
    case 4:
        outcome = composer.leftMargin(value);
        break;
    case 5:
        outcome = composer.areaWidth(value);
        break;
    case 6:
        outcome = composer.barcodeWidth(value);
        break;
    default:
        outcome = composer.justify(value);
        break;
    }
    QCOMPARE(outcome.text, text);
    QCOMPARE(int(outcome.kind), kind);
}

// PC858 byte D5 is the euro sign; in PC437 it is a box drawing character. Alignment is taken only
// at the start of a line.
void TestReceiptPieces::composerCodeTable()
{
    Printed out;
    ReceiptComposer composer(24, out.sink());
    composer.codeTable(19);
    composer.character(0xD5);
    composer.lineFeed();
    composer.codeTable(0);
    composer.character(0xD5);
    QCOMPARE(int(composer.justify(2).kind), int(ReceiptComposer::Kind::Refused));
    composer.lineFeed();

    ReceiptLine euro(LineArea{24, 0, 24});
    euro.addChar(U'\u20AC', TextStyle{});
    ReceiptLine box(LineArea{24, 0, 24});
    box.addChar(U'\u2552', TextStyle{});
    QCOMPARE(out.blocks[0].art(), euro.render(Alignment::Left).art());
    QCOMPARE(out.blocks[1].art(), box.render(Alignment::Left).art());
    QCOMPARE(composer.missingGlyphs(), 0);
}

// ESC * 0: one byte a column, each dot 2 wide and 3 high; ESC * 33: three bytes, dot for dot.
void TestReceiptPieces::composerColumnImage()
{
    Printed out;
    ReceiptComposer composer(16, out.sink());
    QCOMPARE(ReceiptComposer::columnImageBytes(0, 2), 2);
    QCOMPARE(ReceiptComposer::columnImageBytes(33, 2), 6);
    QCOMPARE(ReceiptComposer::columnImageBytes(2, 2), -1);
    ReceiptComposer::Outcome o = composer.columnImage(0, 2, QByteArray("\x80\x01", 2));
    QCOMPARE(o.text, QStringLiteral("bit image, 8-dot single density, 2 column(s), 4 x 24 dots"));
    o = composer.columnImage(33, 1, QByteArray("\x00\x00\x01", 3));
    composer.lineFeed();
    QCOMPARE(out.advances, std::vector<int>{30});
    const QStringList expected = expectedArt(16, 24, {{0, 2, "##"}, {21, 22, "..##"}, {23, 23, "..###"}});
    const QString difference = artDifference(out.blocks[0].art(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Columns past the paper are read and left out.
    o = composer.columnImage(1, 40, QByteArray(40, '\xFF'));
    QCOMPARE(int(o.kind), int(ReceiptComposer::Kind::Warning));
    QVERIFY2(o.text.endsWith(QStringLiteral("; 24 column(s) past the print area left out")), qPrintable(o.text));
}

void TestReceiptPieces::composerCodes()
{
    Printed out;
    ReceiptComposer composer(576, out.sink());
    QCOMPARE(composer.twoDimensionalCode(49, 69, "1").text, QStringLiteral("QR code error correction level M"));
    QCOMPARE(composer.twoDimensionalCode(49, 67, "\x04").text, QStringLiteral("QR code module size 4 dots"));
    QCOMPARE(composer.twoDimensionalCode(49, 80, "0https://example.org/r/1").text,
             QStringLiteral("QR code data stored, 23 bytes"));
    composer.justify(1);
    const ReceiptComposer::Outcome printed = composer.twoDimensionalCode(49, 81, "0");
    QCOMPARE(printed.text, QStringLiteral("QR code, 25 x 25 modules, level M, 23 bytes"));
    QCOMPARE(out.blocks.back().height(), 100);
    QCOMPARE(out.advances.back(), 100);
    // Centred: (576 - 100) / 2 = 238 white dots before the finder pattern.
    QCOMPARE(out.blocks.back().art()[0].indexOf(QLatin1Char('#')), 238);

    const ReceiptComposer::Outcome big = composer.twoDimensionalCode(49, 80, "0" + QByteArray(7000, '\xA5'));
    QCOMPARE(big.text, QStringLiteral("QR code data stored, 7000 bytes"));
    const ReceiptComposer::Outcome refused = composer.twoDimensionalCode(49, 81, "0");
    QCOMPARE(int(refused.kind), int(ReceiptComposer::Kind::Refused));
    QVERIFY2(refused.text.startsWith(QStringLiteral("7000 bytes do not make a QR code at level M")),
             qPrintable(refused.text));
    QVERIFY(refused.text.endsWith(QStringLiteral("; nothing printed")));

    QCOMPARE(composer.twoDimensionalCode(52, 65, "\x00").text,
             QStringLiteral("composite symbol is not printed by this printer; its bytes are read and dropped"));
    const ReceiptComposer::Outcome bad = composer.barcode(67, "4006381333932");
    QCOMPARE(bad.text, QStringLiteral("EAN-13: the check digit is 2, it should be 1; nothing printed"));
}

void TestReceiptPieces::commandTable()
{
    using namespace EscPosCommands;
    bool more = false;
    QCOMPARE(match("\x1b", &more), nullptr);
    QVERIFY(more);
    QCOMPARE(match("\x1b"
                   "E",
                   &more)
                 ->id,
             Id::Bold);
    QCOMPARE(match("\x1d(", &more), nullptr);
    QVERIFY(more);
    const Command* qr = match("\x1d(k", &more);
    QVERIFY(qr);
    QCOMPARE(qr->form, Form::Sized);
    QCOMPARE(match("\x1b"
                   "c",
                   &more),
             nullptr);
    QVERIFY(more);
    QCOMPARE(match("\x1b"
                   "c4",
                   &more),
             nullptr);
    QVERIFY(!more);
    QCOMPARE(match("\x1b"
                   "q",
                   &more),
             nullptr);
    QVERIFY(!more);
    QCOMPARE(match("\x1b"
                   "p",
                   &more)
                 ->params,
             3);
}

QTEST_GUILESS_MAIN(TestReceiptPieces)
#include "tst_receiptpieces.moc"
