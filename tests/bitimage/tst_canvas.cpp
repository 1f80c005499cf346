#include "bitimage/Canvas.h"
#include "bitimage/UndoStack.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

class TestCanvas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isBlackDot_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("black");
        QTest::newRow("0x7F7F7F") << 0x7F7F7F << true;
        QTest::newRow("0x80807F") << 0x80807F << true;
        QTest::newRow("0x808080") << 0x808080 << false;
        QTest::newRow("white") << 0xFFFFFF << false;
        QTest::newRow("black") << 0x000000 << true;
        QTest::newRow("pure red") << 0x0000FF << true;
        QTest::newRow("yellow") << 0x00FFFF << true;
        QTest::newRow("pure blue") << 0xFF0000 << false;
        QTest::newRow("not covered") << -1 << true;
    }

    void isBlackDot()
    {
        QFETCH(int, color);
        QFETCH(bool, black);
        QCOMPARE(Canvas::IsBlackDot(color), black);
    }

    void colorValueIsBlueGreenRed()
    {
        QCOMPARE(Canvas::colorValue(qRgb(0x11, 0x22, 0x33)), 0x332211);
    }

    void startsWhiteAtItsStartPosition()
    {
        Canvas canvas;
        QCOMPARE(canvas.image().size(), QSize(1200, 2200));
        QCOMPARE(canvas.CanvasOffset, QPoint(-200, -200));
        QCOMPARE(canvas.CanvasOrigin, QPoint(-200, -200));
        QCOMPARE(canvas.colorAt({0, 0}), 0xFFFFFF);
        // The largest bit image lies inside the canvas.
        QCOMPARE(canvas.colorAt({831, 1999}), 0xFFFFFF);
    }

    void readOutsideIsMinusOne_data()
    {
        QTest::addColumn<QPoint>("drawing");
        QTest::addColumn<int>("color");
        QTest::newRow("inside, top-left pixel") << QPoint(-200, -200) << 0xFFFFFF;
        QTest::newRow("inside, bottom-right pixel") << QPoint(999, 1999) << 0xFFFFFF;
        QTest::newRow("left of it") << QPoint(-201, 0) << -1;
        QTest::newRow("above it") << QPoint(0, -201) << -1;
        QTest::newRow("right of it") << QPoint(1000, 0) << -1;
        QTest::newRow("below it") << QPoint(0, 2000) << -1;
    }

    void readOutsideIsMinusOne()
    {
        QFETCH(QPoint, drawing);
        QFETCH(int, color);
        Canvas canvas;
        QCOMPARE(canvas.colorAt(drawing), color);
    }

    void offsetAndOriginAddressTheSamePixelOnceAligned()
    {
        Canvas canvas;
        canvas.setColorAt({5, 7}, qRgb(0, 0, 0)); // drawing (5,7) = canvas pixel (205,207)
        canvas.CanvasOffset = {-150, -190};       // the picture was moved right by 50 and down by 10
        QCOMPARE(canvas.colorAtFrame({55, 17}), 0x000000);
        canvas.alignOriginToOffset();
        QCOMPARE(canvas.colorAt({55, 17}), 0x000000);
        QCOMPARE(canvas.colorAt({5, 7}), 0xFFFFFF);
    }

    // Where the canvas does not reach there is no picture: white dots. Where it does, its colours.
    void dotsOutsideTheCanvasReadWhite()
    {
        Canvas canvas;
        canvas.CanvasOffset = {10, 20}; // the canvas starts 10 right and 20 down in the frame
        canvas.alignOriginToOffset();
        canvas.pixels().fill(qRgb(0, 0, 0));
        const BitImage dots = canvas.readDots(24, 32);
        for (int x = 0; x < 24; ++x) {
            for (int y = 0; y < 32; ++y)
                QCOMPARE(dots.dot(x, y), x >= 10 && y >= 20);
        }
    }

    void paintedPictureShowsBackColourThroughTransparency()
    {
        QImage picture(4, 2, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
        picture.setPixel(3, 1, qRgba(0, 0, 255, 255));
        Canvas canvas;
        canvas.paintPicture(picture);
        QCOMPARE(canvas.colorAt({0, 0}), 0x0000FF);
        QCOMPARE(canvas.colorAt({3, 1}), 0xFF0000);
        QCOMPARE(canvas.colorAt({1, 0}), 0xFFFFFF);
        QCOMPARE(canvas.colorAt({-1, 0}), 0xFFFFFF);
    }

    void drawnDotsReadBackTheSame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("24 x 24") << QSize(24, 24);
        QTest::newRow("104 x 56") << QSize(104, 56);
        QTest::newRow("832 x 2000") << QSize(832, 2000);
    }

    void drawnDotsReadBackTheSame()
    {
        QFETCH(QSize, size);
        BitImage dots(size.width(), size.height());
        QRandomGenerator random(size.width() * 7919 + size.height());
        for (char& byte : dots.columns)
            byte = char(random.bounded(256));
        Canvas canvas;
        canvas.drawDots(dots);
        QCOMPARE(canvas.readDots(size.width(), size.height()), dots);
    }

    void bitSevenIsTheTopDot()
    {
        BitImage dots(24, 24);
        dots.columns[0] = char(0x80);
        dots.columns[3 * 3 + 2] = char(0x01); // column 3, rows 16..23: the bottom one
        QVERIFY(dots.dot(0, 0));
        QVERIFY(dots.dot(3, 23));
        QVERIFY(!dots.dot(0, 1));
        Canvas canvas;
        canvas.drawDots(dots);
        QCOMPARE(canvas.colorAt({0, 0}), 0);
        QCOMPARE(canvas.colorAt({3, 23}), 0);
        QCOMPARE(canvas.colorAt({3, 22}), 0xFFFFFF);
    }

    void undoField_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("field");
        QTest::newRow("-200") << -200 << " -200";
        QTest::newRow("0") << 0 << "    0";
        QTest::newRow("12") << 12 << "   12";
        QTest::newRow("five digits") << 12345 << "12345";
        QTest::newRow("six digits keep the last five") << 123456 << "23456";
        QTest::newRow("negative of six characters") << -12345 << "12345";
    }

    void undoField()
    {
        QFETCH(int, position);
        QFETCH(QString, field);
        QCOMPARE(UndoStack::field(position), field);
    }

    void undoEntry()
    {
        QCOMPARE(UndoStack::entry(QStringLiteral("DSP"), {0, 0}, {-200, -200}), QStringLiteral("DSP    0    0 -200 -200"));
        QCOMPARE(UndoStack::entry(QStringLiteral("DSP"), {0, 0}, {-200, -200}).size(), 23);
    }

    void elevenPushesKeepTheLastTen()
    {
        UndoStack undo;
        for (int i = 0; i < 11; ++i)
            undo.push(QStringLiteral("DSP"), {i, 0}, {-200, -200});
        QCOMPARE(undo.UndoCount, 10);
        QCOMPARE(undo.UndoHistory[0], UndoStack::entry(QStringLiteral("DSP"), {1, 0}, {-200, -200}));
        QCOMPARE(undo.UndoHistory[9], UndoStack::entry(QStringLiteral("DSP"), {10, 0}, {-200, -200}));
        QCOMPARE(undo.pop(), undo.UndoHistory[9]);
        QCOMPARE(undo.UndoCount, 9);
        undo.clear();
        QCOMPARE(undo.UndoCount, 0);
        QVERIFY(undo.UndoHistory[0].isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCanvas)
#include "tst_canvas.moc"
