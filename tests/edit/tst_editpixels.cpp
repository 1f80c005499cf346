#include "RandomDots.h"

#include "bitimage/Canvas.h"
#include "edit/EditPixels.h"
#include "edit/Rescale.h"

#include <QRandomGenerator>
#include <QTest>

using EditPixels::QuarterTurn;
using EditTest::randomDots;

namespace {

// A canvas at its start position with its origin aligned, as the edits leave it.
Canvas alignedCanvas()
{
    Canvas canvas;
    canvas.alignOriginToOffset();
    return canvas;
}

void paint(Canvas& canvas, const BitImage& dots)
{
    for (int x = 0; x < dots.width; ++x) {
        for (int y = 0; y < dots.height; ++y)
            canvas.setColorAt({x, y}, dots.dot(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
}

BitImage read(const Canvas& canvas, int width, int height)
{
    Canvas copy = canvas;
    copy.alignOriginToOffset();
    return copy.readDots(width, height);
}

QList<QPoint> blackDots(const Canvas& canvas, int width, int height)
{
    QList<QPoint> found;
    const BitImage dots = read(canvas, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (dots.dot(x, y))
                found << QPoint(x, y);
        }
    }
    return found;
}

// Column c carries its own number in rows 0 to 9, bit b black in row b, so that after a rescale
// each column tells where it came from. Row 10 is black in every column of the image.
BitImage numberedColumns(int width, int height)
{
    BitImage dots(width, height);
    for (int x = 0; x < width; ++x) {
        for (int bit = 0; bit < 10; ++bit)
            dots.setDot(x, bit, (x >> bit) & 1);
        dots.setDot(x, 10, true);
    }
    return dots;
}

// The source column of each column from 0 to count - 1, or -1 for one without row 10 black.
QList<int> sourceColumns(const Canvas& canvas, int count)
{
    const BitImage dots = read(canvas, count, 24);
    QList<int> sources;
    for (int x = 0; x < count; ++x) {
        int number = 0;
        for (int bit = 0; bit < 10; ++bit)
            number |= int(dots.dot(x, bit)) << bit;
        sources << (dots.dot(x, 10) ? number : -1);
    }
    return sources;
}

// The same with rows: row r carries its number in columns 0 to 9 and column 10 is black.
BitImage numberedRows(int width, int height)
{
    BitImage dots(width, height);
    for (int y = 0; y < height; ++y) {
        for (int bit = 0; bit < 10; ++bit)
            dots.setDot(bit, y, (y >> bit) & 1);
        dots.setDot(10, y, true);
    }
    return dots;
}

QList<int> sourceRows(const Canvas& canvas, int count)
{
    const BitImage dots = read(canvas, 24, (count + 7) / 8 * 8);
    QList<int> sources;
    for (int y = 0; y < count; ++y) {
        int number = 0;
        for (int bit = 0; bit < 10; ++bit)
            number |= int(dots.dot(bit, y)) << bit;
        sources << (dots.dot(10, y) ? number : -1);
    }
    return sources;
}

bool allOf(const Canvas& canvas, QRect area, bool black)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Canvas::IsBlackDot(canvas.colorAtFrame({x, y})) != black)
                return false;
        }
    }
    return true;
}

void quarterTurn(Canvas& canvas, int width, int height, QuarterTurn turn)
{
    const BitImage before = EditPixels::ReadDotColumns(canvas, width, height);
    canvas.clear();
    EditPixels::DrawQuarterTurn(canvas, before, turn);
}

} // namespace

class TestEditPixels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singleDot_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("dot");
        QTest::newRow("horizontal") << "H" << QSize(32, 24) << QPoint(31, 0);
        QTest::newRow("vertical") << "V" << QSize(32, 24) << QPoint(0, 23);
        QTest::newRow("180") << "180" << QSize(32, 24) << QPoint(31, 23);
        QTest::newRow("90") << "90" << QSize(24, 32) << QPoint(0, 31);
        QTest::newRow("270") << "270" << QSize(24, 32) << QPoint(23, 0);
    }

    // A 32 x 24 image whose only black dot is (0, 0).
    void singleDot()
    {
        QFETCH(QString, command);
        QFETCH(QSize, size);
        QFETCH(QPoint, dot);
        Canvas canvas = alignedCanvas();
        canvas.setColorAt({0, 0}, qRgb(0, 0, 0));
        if (command == "H")
            EditPixels::TurnHorizontal(canvas, 32, 24);
        else if (command == "V")
            EditPixels::TurnVertical(canvas, 32, 24);
        else if (command == "180")
            EditPixels::Turn180(canvas, 32, 24);
        else
            quarterTurn(canvas, 32, 24, command == "90" ? QuarterTurn::Ninety : QuarterTurn::TwoSeventy);
        QCOMPARE(blackDots(canvas, size.width(), size.height()), QList<QPoint>{dot});
    }

    void twoFlipsGiveBackTheImage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("horizontal") << "H";
        QTest::newRow("vertical") << "V";
        QTest::newRow("180") << "180";
    }

    void twoFlipsGiveBackTheImage()
    {
        QFETCH(QString, command);
        Canvas canvas = alignedCanvas();
        // Colours near the threshold, and some that are neither black nor white.
        const QRgb colours[] = {qRgb(0x7F, 0x7F, 0x7F), qRgb(0x80, 0x80, 0x80), qRgb(0xFF, 0, 0),
                                qRgb(0, 0, 0xFF),       qRgb(0, 0, 0),          qRgb(0xFF, 0xFF, 0xFF)};
        QRandomGenerator random(7);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 64; ++x)
                canvas.setColorAt({x, y}, colours[random.bounded(6)]);
        }
        const BitImage before = read(canvas, 64, 40);
        for (int i = 0; i < 2; ++i) {
            if (command == "H")
                EditPixels::TurnHorizontal(canvas, 64, 40);
            else if (command == "V")
                EditPixels::TurnVertical(canvas, 64, 40);
            else
                EditPixels::Turn180(canvas, 64, 40);
        }
        QCOMPARE(read(canvas, 64, 40), before);
        // Every dot is now pure black or pure white; outside the image nothing changed.
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int colour = canvas.colorAt({x, y});
                QVERIFY2(colour == 0 || colour == 0xFFFFFF, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        QCOMPARE(canvas.colorAt({64, 0}), 0xFFFFFF);
    }

    void twoReversesGiveBackEveryPixel()
    {
        Canvas canvas;
        QRandomGenerator random(11);
        for (int y = 0; y < Canvas::Height; y += 7) {
            for (int x = 0; x < Canvas::Width; x += 3)
                canvas.setColorAt(QPoint(x, y) + canvas.CanvasOrigin, random.generate() & 0xFFFFFF);
        }
        // Outside the frame, and neither black nor white.
        canvas.setColorAt({-150, -150}, qRgb(0x12, 0x34, 0x56));
        const QImage before = canvas.image().copy();
        EditPixels::Reverse(canvas);
        QCOMPARE(canvas.colorAt({-150, -150}), 0xA9CBED); // 0x563412 complemented
        EditPixels::Reverse(canvas);
        QCOMPARE(canvas.image(), before);
    }

    void reverseLeavesTheOriginAlone()
    {
        Canvas canvas;
        canvas.CanvasOffset = {-100, -50};
        EditPixels::Reverse(canvas);
        QCOMPARE(canvas.CanvasOrigin, QPoint(-200, -200));
        QCOMPARE(canvas.colorAt({0, 0}), 0x000000);
    }

    void ninetyThenTwoSeventyGiveBackTheDots()
    {
        Canvas canvas = alignedCanvas();
        const BitImage dots = randomDots(256, 192, 3);
        paint(canvas, dots);
        canvas.setColorAt({300, 10}, qRgb(0, 0, 0)); // outside the image
        quarterTurn(canvas, 256, 192, QuarterTurn::Ninety);
        quarterTurn(canvas, 192, 256, QuarterTurn::TwoSeventy);
        QCOMPARE(read(canvas, 256, 192), dots);
        QCOMPARE(canvas.colorAt({300, 10}), 0xFFFFFF);
    }

    void quarterTurnsMapTheCorners()
    {
        // Old top-right becomes the new top-left for 90, old bottom-left for 270.
        Canvas canvas = alignedCanvas();
        canvas.setColorAt({39, 0}, qRgb(0, 0, 0));
        quarterTurn(canvas, 40, 24, QuarterTurn::Ninety);
        QCOMPARE(blackDots(canvas, 24, 40), QList<QPoint>{QPoint(0, 0)});

        canvas = alignedCanvas();
        canvas.setColorAt({0, 23}, qRgb(0, 0, 0));
        quarterTurn(canvas, 40, 24, QuarterTurn::TwoSeventy);
        QCOMPARE(blackDots(canvas, 24, 40), QList<QPoint>{QPoint(0, 0)});
    }

    void quarterTurnFits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("832 x 832") << QSize(832, 832) << true;
        QTest::newRow("24 x 24") << QSize(24, 24) << true;
        QTest::newRow("256 x 840") << QSize(256, 840) << false;
        QTest::newRow("840 x 256") << QSize(840, 256) << false;
        QTest::newRow("832 x 2000") << QSize(832, 2000) << false;
    }

    void quarterTurnFits()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fits);
        QCOMPARE(EditPixels::QuarterTurnFits(size.width(), size.height()), fits);
        Canvas canvas = alignedCanvas();
        QCOMPARE(EditPixels::ReadDotColumns(canvas, size.width(), size.height()).width, fits ? size.width() : 0);
    }

    // Where the canvas does not cover the frame, dots read white (no picture, no ink) and writes
    // are lost: a turn brings no black in from there.
    void uncoveredPositionsReadWhite()
    {
        Canvas canvas;
        canvas.CanvasOffset = {100, -200}; // frame columns 0 to 99 are not covered
        EditPixels::TurnHorizontal(canvas, 256, 24);
        QCOMPARE(canvas.CanvasOrigin, QPoint(100, -200));
        QVERIFY(allOf(canvas, QRect(100, 0, 156, 24), false));
    }

    void editsFarOutsideTheCanvasWriteNothing()
    {
        Canvas canvas;
        canvas.CanvasOffset = {5000, -4000};
        const QImage before = canvas.image().copy();
        EditPixels::TurnHorizontal(canvas, 832, 2000);
        EditPixels::TurnVertical(canvas, 832, 2000);
        EditPixels::Turn180(canvas, 832, 2000);
        quarterTurn(canvas, 832, 832, QuarterTurn::Ninety);
        Rescale::Reduce(canvas, {832, 2000}, {4, 4, false}, EditPixels::Black);
        Rescale::Expand(canvas, {832, 2000}, {7, 7, true});
        QCOMPARE(canvas.image(), before);
    }

    void progressCountsTheOuterLoop()
    {
        Canvas canvas = alignedCanvas();
        QList<int> maxima;
        QList<int> values;
        const PassProgress progress{[&](int maximum) { maxima << maximum; }, [&](int value) { values << value; }};
        EditPixels::TurnHorizontal(canvas, 96, 24, progress);
        QList<int> expected;
        for (int x = 0; x < 48; ++x)
            expected << x;
        QCOMPARE(maxima, QList<int>{48});
        QCOMPARE(values, expected);

        maxima.clear();
        values.clear();
        quarterTurn(canvas, 32, 24, QuarterTurn::Ninety);
        const BitImage before = EditPixels::ReadDotColumns(canvas, 24, 32, progress);
        EditPixels::DrawQuarterTurn(canvas, before, QuarterTurn::Ninety, progress);
        QCOMPARE(maxima, QList<int>({24, 32}));
        QCOMPARE(values.size(), 24 + 32);
        QCOMPARE(values.last(), 31);

        // Expansion counts one past the expanded content in each direction: 80 + 1, then 24 + 1.
        maxima.clear();
        Rescale::Expand(canvas, {64, 24}, {2, 0, true}, progress);
        QCOMPARE(maxima, QList<int>({81, 25}));
    }

    void reductionItems()
    {
        QCOMPARE(Rescale::ReductionItem(0), QStringLiteral(" 100.0%"));
        QCOMPARE(Rescale::ReductionItem(1), QStringLiteral("  87.5%"));
        QCOMPARE(Rescale::ReductionItem(4), QStringLiteral("  50.0%"));
        QCOMPARE(Rescale::ExpansionItem(1), QStringLiteral(" 112.5%"));
        QCOMPARE(Rescale::ExpansionItem(7), QStringLiteral(" 400.0%"));
        QVERIFY(Rescale::ReductionItem(5).isEmpty());
    }

    void droppedPositions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("dropped");
        QTest::newRow("100.0 %") << 0 << QList<int>{};
        QTest::newRow("87.5 %") << 1 << QList<int>{5};
        QTest::newRow("75.0 %") << 2 << QList<int>{2, 6};
        QTest::newRow("62.5 %") << 3 << QList<int>{1, 4, 6};
        QTest::newRow("50.0 %") << 4 << QList<int>{1, 3, 5, 7};
    }

    void droppedPositions()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, dropped);
        QList<int> found;
        for (int position = 0; position < 8; ++position) {
            if (!Rescale::Keeps(index, position))
                found << position;
        }
        QCOMPARE(found, dropped);
        QCOMPARE(Rescale::KeptOfEight(index), 8 - int(dropped.size()));
    }

    void reductionKeepsColumnsInOrder_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("sources");
        QTest::newRow("87.5 %") << 1 << QList<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17};
        QTest::newRow("75.0 %") << 2 << QList<int>{0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 19, 20};
        QTest::newRow("62.5 %") << 3 << QList<int>{0, 2, 3, 5, 7, 8, 10, 11, 13, 15, 16, 18, 19, 21, 23, 24};
        QTest::newRow("50.0 %") << 4 << QList<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
    }

    void reductionKeepsColumnsInOrder()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, sources);
        Canvas canvas = alignedCanvas();
        paint(canvas, numberedColumns(64, 24));
        Rescale::Reduce(canvas, {64, 24}, {index, 0, true}, EditPixels::White);
        QCOMPARE(sourceColumns(canvas, 16), sources);

        canvas = alignedCanvas();
        paint(canvas, numberedRows(24, 64));
        Rescale::Reduce(canvas, {24, 64}, {0, index, true}, EditPixels::White);
        QCOMPARE(sourceRows(canvas, 16), sources);
    }

    void reductionSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<QSize>("reduced");
        QTest::newRow("256 at 87.5 %") << QSize(256, 192) << 1 << 0 << QSize(224, 192);
        QTest::newRow("200 at 87.5 %") << QSize(200, 192) << 1 << 0 << QSize(176, 192);
        QTest::newRow("24 at 50 %") << QSize(24, 24) << 4 << 4 << QSize(24, 24);
        QTest::newRow("832 x 2000 at 50 %") << QSize(832, 2000) << 4 << 4 << QSize(416, 1000);
        QTest::newRow("40 at 62.5 %") << QSize(40, 40) << 3 << 2 << QSize(32, 32);
    }

    void reductionSizes()
    {
        QFETCH(QSize, size);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(QSize, reduced);
        Canvas canvas = alignedCanvas();
        QCOMPARE(Rescale::Reduce(canvas, size, {horizontal, vertical, true}, EditPixels::White), reduced);
        QCOMPARE(Rescale::Reduce(canvas, size, {horizontal, vertical, false}, EditPixels::White), size);
    }

    void reductionOf256ShowsNoFill()
    {
        Canvas canvas = alignedCanvas();
        EditPixels::Fill(canvas, 0, 0, 255, 191, EditPixels::Black);
        Rescale::Reduce(canvas, {256, 192}, {1, 0, true}, EditPixels::White);
        QVERIFY(allOf(canvas, QRect(0, 0, 224, 192), true));
        QVERIFY(allOf(canvas, QRect(224, 0, 32, 192), false)); // the fill, outside the new width
    }

    void reductionFillFollowsTheReverseMark_data()
    {
        QTest::addColumn<bool>("reverseMark");
        QTest::newRow("white") << false;
        QTest::newRow("black while reversed") << true;
    }

    void reductionFillFollowsTheReverseMark()
    {
        QFETCH(bool, reverseMark);
        Canvas canvas = alignedCanvas();
        // The content is the other colour, so that the fill shows.
        EditPixels::Fill(canvas, 0, 0, 199, 191, reverseMark ? EditPixels::White : EditPixels::Black);
        const QSize reduced =
            Rescale::Reduce(canvas, {200, 192}, {1, 0, true}, reverseMark ? EditPixels::Black : EditPixels::White);
        QCOMPARE(reduced, QSize(176, 192));
        QVERIFY(allOf(canvas, QRect(0, 0, 175, 192), !reverseMark));
        QVERIFY(allOf(canvas, QRect(175, 0, 1, 192), reverseMark));

        canvas = alignedCanvas();
        EditPixels::Fill(canvas, 0, 0, 23, 23, reverseMark ? EditPixels::White : EditPixels::Black);
        Rescale::Reduce(canvas, {24, 24}, {4, 0, true}, reverseMark ? EditPixels::Black : EditPixels::White);
        QVERIFY(allOf(canvas, QRect(0, 0, 12, 24), !reverseMark));
        QVERIFY(allOf(canvas, QRect(12, 0, 12, 24), reverseMark));
    }

    void reductionKeepingTheSizeLeavesWhiteAround()
    {
        Canvas canvas = alignedCanvas();
        EditPixels::Fill(canvas, 0, 0, 199, 199, EditPixels::White);
        // Reverse mark on: the freed area is black, but beyond the rounded size it turns white.
        const QSize kept = Rescale::Reduce(canvas, {200, 200}, {1, 1, false}, EditPixels::Black);
        QCOMPARE(kept, QSize(200, 200));
        QVERIFY(allOf(canvas, QRect(0, 0, 175, 175), false));
        QVERIFY(allOf(canvas, QRect(175, 0, 1, 176), true)); // kept 175, rounded 176
        QVERIFY(allOf(canvas, QRect(0, 175, 176, 1), true));
        QVERIFY(allOf(canvas, QRect(176, 0, 24, 200), false));
        QVERIFY(allOf(canvas, QRect(0, 176, 200, 24), false));
    }

    void expansionCopyPatterns_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("sources");
        QTest::newRow("112.5 %") << 1 << QList<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16};
        QTest::newRow("125 %") << 2 << QList<int>{0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 12, 13, 14, 15};
        QTest::newRow("150 %") << 3 << QList<int>{0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 12, 12};
        QTest::newRow("250 %") << 5 << QList<int>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7};
        QTest::newRow("300 %") << 6 << QList<int>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
        QTest::newRow("400 %") << 7 << QList<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    }

    void expansionCopyPatterns()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, sources);
        Canvas canvas = alignedCanvas();
        paint(canvas, numberedColumns(64, 24));
        Rescale::Expand(canvas, {64, 24}, {index, 0, true});
        QCOMPARE(sourceColumns(canvas, 20), sources);

        canvas = alignedCanvas();
        paint(canvas, numberedRows(24, 64));
        Rescale::Expand(canvas, {24, 64}, {0, index, true});
        QCOMPARE(sourceRows(canvas, 20), sources);
    }

    void expansionSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<QSize>("expanded");
        QTest::newRow("256 at 112.5 %") << QSize(256, 192) << 1 << 0 << QSize(288, 192);
        QTest::newRow("200 at 112.5 %") << QSize(200, 192) << 1 << 0 << QSize(232, 192);
        QTest::newRow("832 at 112.5 %") << QSize(832, 24) << 1 << 0 << QSize(832, 24);
        QTest::newRow("832 at 400 %") << QSize(832, 24) << 7 << 0 << QSize(832, 24);
        QTest::newRow("1000 high at 250 %") << QSize(24, 1000) << 0 << 5 << QSize(24, 2000);
        QTest::newRow("24 at 125 % both") << QSize(24, 24) << 2 << 2 << QSize(32, 32);
    }

    void expansionSizes()
    {
        QFETCH(QSize, size);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(QSize, expanded);
        Canvas canvas = alignedCanvas();
        QCOMPARE(Rescale::Expand(canvas, size, {horizontal, vertical, true}), expanded);
        canvas = alignedCanvas();
        QCOMPARE(Rescale::Expand(canvas, size, {horizontal, vertical, false}), size);
    }

    void expansionOf200Has225ContentColumns()
    {
        Canvas canvas = alignedCanvas();
        paint(canvas, numberedColumns(200, 24));
        Rescale::Expand(canvas, {200, 24}, {1, 0, true});
        const QList<int> sources = sourceColumns(canvas, 232);
        QCOMPARE(sources[224], 199);
        QCOMPARE(sources[223], 198);
        // Column 225 comes from column 200, outside the old image; the rest is not written.
        for (int x = 225; x < 232; ++x)
            QCOMPARE(sources[x], -1);
    }

    void expansionKeepingTheSizeShowsTheTopLeft()
    {
        Canvas canvas = alignedCanvas();
        paint(canvas, numberedColumns(64, 24));
        QCOMPARE(Rescale::Expand(canvas, {64, 24}, {4, 0, false}), QSize(64, 24));
        const QList<int> sources = sourceColumns(canvas, 64);
        for (int x = 0; x < 64; ++x)
            QCOMPARE(sources[x], x / 2);
    }

    void expansionVerticalUsesTheNewWidth()
    {
        Canvas canvas = alignedCanvas();
        EditPixels::Fill(canvas, 0, 0, 31, 23, EditPixels::Black);
        QCOMPARE(Rescale::Expand(canvas, {32, 24}, {4, 4, true}), QSize(64, 48));
        QVERIFY(allOf(canvas, QRect(0, 0, 64, 48), true));
    }
};

QTEST_GUILESS_MAIN(TestEditPixels)
#include "tst_editpixels.moc"
