// The ways a picture becomes dots and its fit to the paper: the pure functions on small pictures
// worked out by hand and on larger ones by their statistics, then Set > Picture Dots and
// View > Show Dots in the real window.
#include "DialogDriver.h"
#include "MainFixture.h"
#include "Sanitizer.h"
#include "TestPictures.h"

#include "app/Settings.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgDots.h"
#include "bitimage/DlgSave.h"
#include "bitimage/PictureDots.h"
#include "bitimage/PictureImport.h"
#include "edit/EditCommands.h"
#include "edit/PlacementCommands.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

namespace {

QImage grey(int width, int height, int level)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(level, level, level));
    return picture;
}

// The 4 x 4 ramp 0, 17, 34, ... 255 in reading order.
QImage ramp4x4()
{
    QImage picture(4, 4, QImage::Format_RGB32);
    for (int i = 0; i < 16; ++i)
        picture.setPixel(i % 4, i / 4, qRgb(17 * i, 17 * i, 17 * i));
    return picture;
}

// Rows of '#' (black) and '.' (white).
QStringList art(const BitImage& dots)
{
    QStringList rows;
    for (int y = 0; y < dots.height; ++y) {
        QString row;
        for (int x = 0; x < dots.width; ++x)
            row += dots.dot(x, y) ? u'#' : u'.';
        rows << row;
    }
    return rows;
}

double blackShare(const BitImage& dots, QRect area)
{
    qint64 black = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            black += dots.dot(x, y);
    }
    return double(black) / (qint64(area.width()) * area.height());
}

const DotChoice Rule{};
const DotChoice FloydSteinberg{DotMethod::FloydSteinberg, 128};
const DotChoice Atkinson{DotMethod::Atkinson, 128};
const DotChoice Ordered{DotMethod::Ordered, 128};
DotChoice threshold(int level)
{
    return {DotMethod::Threshold, level};
}

QImage randomColours(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, 0xff000000u | random.bounded(0x1000000u));
    }
    return picture;
}

bool open(MainFixture& f, const QString& path)
{
    f.fileDialog.setNextFileName(path);
    f.trigger("FileOpen");
    return !f.state().PictureFileName.isEmpty();
}

void saveAs(MainFixture& f, const QString& name)
{
    WhenDialogOpens<DlgSave> driver([name](DlgSave* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    f.trigger("FileSaveNew");
    QVERIFY(driver.seen());
}

// Chooses in DlgDots: the entry of CboDots and CboFit, the level and width typed when given,
// then Enter.
void chooseDots(MainFixture& f, int dots, int fit, const QString& level = {}, const QString& width = {})
{
    WhenDialogOpens<DlgDots> driver([=](DlgDots* dialog) {
        dialog->findChild<QComboBox*>(QStringLiteral("CboDots"))->setCurrentIndex(dots);
        dialog->findChild<QComboBox*>(QStringLiteral("CboFit"))->setCurrentIndex(fit);
        if (!level.isEmpty())
            dialog->findChild<QLineEdit*>(QStringLiteral("TxtLevel"))->setText(level);
        if (!width.isEmpty())
            dialog->findChild<QLineEdit*>(QStringLiteral("TxtFitWidth"))->setText(width);
        QTest::keyClick(dialog, Qt::Key_Return);
        // A refused entry keeps the dialog open; leave it with Esc.
        if (dialog->isVisible())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    f.trigger("SetPictureDots");
    QVERIFY(driver.seen());
}

// The canvas view's own position of a frame position.
QPoint onCanvas(MainFixture& f, QPoint frame)
{
    return frame - f.state().PicGRArea.CanvasOffset;
}

// Error diffusion computed the plain way, dot by dot over the whole frame: each dot the picture
// covers starts at its luminance (0 .. 255000, as 299 R + 587 G + 114 B; the pictures here are
// opaque), is black below 127500, and hands its error in the given shares to the neighbours the
// picture covers; the dots it does not cover are white and take nothing.
struct Share
{
    int dx;
    int dy;
};
BitImage diffusedPlainly(const QImage& picture, QPoint topLeft, QSize frame, DotMethod method)
{
    const int width = frame.width();
    const int height = frame.height();
    std::vector<int> value(size_t(width) * size_t(height), 0);
    std::vector<bool> covered(value.size(), false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QPoint p = QPoint(x, y) + topLeft;
            if (!picture.rect().contains(p))
                continue;
            const QRgb rgb = picture.pixel(p);
            value[size_t(y * width + x)] = 299 * qRed(rgb) + 587 * qGreen(rgb) + 114 * qBlue(rgb);
            covered[size_t(y * width + x)] = true;
        }
    }
    BitImage dots(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!covered[size_t(y * width + x)])
                continue;
            const int v = value[size_t(y * width + x)];
            const bool black = v < 127500;
            dots.setDot(x, y, black);
            const int error = black ? v : v - 255000;
            auto give = [&](Share to, int amount) {
                const int nx = x + to.dx;
                const int ny = y + to.dy;
                if (nx >= 0 && nx < width && ny < height && covered[size_t(ny * width + nx)])
                    value[size_t(ny * width + nx)] += amount;
            };
            if (method == DotMethod::Atkinson) {
                for (const Share to : {Share{1, 0}, Share{2, 0}, Share{-1, 1}, Share{0, 1}, Share{1, 1}, Share{0, 2}})
                    give(to, error * 2 / 16);
            } else {
                const int right = error * 7 / 16;
                const int belowLeft = error * 3 / 16;
                const int below = error * 5 / 16;
                give({1, 0}, right);
                give({-1, 1}, belowLeft);
                give({0, 1}, below);
                give({1, 1}, error - right - belowLeft - below);
            }
        }
    }
    return dots;
}

// The first dot where two bit images of one size differ, for a failure message.
QByteArray firstDifference(const BitImage& a, const BitImage& b)
{
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.dot(x, y) != b.dot(x, y))
                return QByteArray("first differing dot at ") + QByteArray::number(x) + ", " + QByteArray::number(y);
        }
    }
    return "no dot differs";
}

} // namespace

Q_DECLARE_METATYPE(DotChoice)

class TestPictureDots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Dots worked out by hand; the frame is 4 x 8, so rows 4 to 7 lie outside the picture and
    // are white under every method.
    void smallPictures_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<DotChoice>("choice");
        QTest::addColumn<QStringList>("rows");

        const QString under = QStringLiteral("....");
        // The colour rule: grey below 128 is black, so 0 .. 119 black and 136 .. 255 white.
        QTest::newRow("ramp, rule") << ramp4x4() << Rule
                                    << QStringList{"####", "####", "....", "....", under, under, under, under};
        QTest::newRow("ramp, threshold 128")
            << ramp4x4() << threshold(128) << QStringList{"####", "####", "....", "....", under, under, under, under};
        // Threshold 100: 0 .. 85 black; 102 is not.
        QTest::newRow("ramp, threshold 100")
            << ramp4x4() << threshold(100) << QStringList{"####", "##..", "....", "....", under, under, under, under};
        // Ordered: grey 17 i is black when i < 15 (2 b + 1) / 128, b from the top-left of the
        // Bayer matrix: 0 32 8 40 / 48 16 56 24 / 12 44 4 36 / 60 28 52 20.
        QTest::newRow("ramp, ordered") << ramp4x4() << Ordered
                                       << QStringList{"##.#", "#.#.", ".#..", "#...", under, under, under, under};
        // Floyd-Steinberg and Atkinson, luminance in thousandths of a grey step, black below
        // 127500, shares of the error cut toward zero (Floyd-Steinberg's last share takes what
        // is left). The values at the moment each dot is judged, row by row:
        //   Floyd-Steinberg   0 17000 41437 69128 / 71187 129225 73948 175545 /
        //                     134663 79365 205070 144950 / 181275 196664 181203 185202
        //   Atkinson          0 17000 36125 57640 / 70125 100405 137160 128540 /
        //                     157315 149500 131131 134998 / 187368 184216 162298 188275
        QTest::newRow("ramp, Floyd-Steinberg")
            << ramp4x4() << FloydSteinberg << QStringList{"####", "#.#.", ".#..", "....", under, under, under, under};
        QTest::newRow("ramp, Atkinson") << ramp4x4() << Atkinson
                                        << QStringList{"####", "##..", "....", "....", under, under, under, under};

        // One grey dot of 100 at (1, 1) on white: black by the rule, the threshold at 128 and both
        // diffusions, whose error only makes the white neighbours whiter; white by threshold 100
        // and by the ordered matrix (entry 16: black below 33 / 128 of white, 65.7).
        QImage dot = grey(4, 8, 255);
        dot.setPixel(1, 1, qRgb(100, 100, 100));
        const QStringList one{"....", ".#..", "....", "....", "....", "....", "....", "...."};
        const QStringList none{"....", "....", "....", "....", "....", "....", "....", "...."};
        QTest::newRow("grey dot, rule") << dot << Rule << one;
        QTest::newRow("grey dot, threshold 128") << dot << threshold(128) << one;
        QTest::newRow("grey dot, threshold 100") << dot << threshold(100) << none;
        QTest::newRow("grey dot, Floyd-Steinberg") << dot << FloydSteinberg << one;
        QTest::newRow("grey dot, Atkinson") << dot << Atkinson << one;
        QTest::newRow("grey dot, ordered") << dot << Ordered << none;
        // Grey 60 at (1, 1): under the entry 16 limit of 65.7, so black there too.
        QImage dark = grey(4, 8, 255);
        dark.setPixel(1, 1, qRgb(60, 60, 60));
        QTest::newRow("dark dot, ordered") << dark << Ordered << one;

        // A transparent picture is white; half-transparent black is grey 128 over white.
        QImage clear(4, 8, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QTest::newRow("transparent, Floyd-Steinberg") << clear << FloydSteinberg << none;
        QTest::newRow("transparent, ordered") << clear << Ordered << none;
        QTest::newRow("transparent, threshold 255") << clear << threshold(255) << none;
    }

    void smallPictures()
    {
        QFETCH(QImage, picture);
        QFETCH(DotChoice, choice);
        QFETCH(QStringList, rows);
        QCOMPARE(art(DotsOfPicture(picture, QPoint(0, 0), QSize(4, 8), choice)), rows);
    }

    // The diffusions against the plain computation over the whole frame, on pictures where any
    // lost or misplaced share shows: random greys, a ramp, odd widths placed so that the frame
    // covers only part of them or reaches past them on every side, a picture in another format.
    void diffusionsMatchThePlainComputation_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QSize>("frame");

        QRandomGenerator random(23);
        QImage greys(832, 64, QImage::Format_RGB32);
        for (int y = 0; y < greys.height(); ++y) {
            for (int x = 0; x < greys.width(); ++x) {
                const int g = int(random.bounded(256u));
                greys.setPixel(x, y, qRgb(g, g, g));
            }
        }
        QImage ramp(200, 40, QImage::Format_RGB32);
        for (int y = 0; y < ramp.height(); ++y) {
            for (int x = 0; x < ramp.width(); ++x)
                ramp.setPixel(x, y, qRgb(x * 255 / 199, x * 255 / 199, (x + y) % 256));
        }
        const QImage odd = randomColours(101, 37, 5);
        QTest::newRow("random greys") << greys << QPoint(0, 0) << QSize(832, 64);
        QTest::newRow("ramp") << ramp << QPoint(0, 0) << QSize(200, 40);
        QTest::newRow("odd width, frame past it on every side") << odd << QPoint(-5, -3) << QSize(120, 48);
        QTest::newRow("odd width, frame inside it") << odd << QPoint(7, 11) << QSize(88, 24);
        QTest::newRow("odd width, cut on the right") << odd << QPoint(3, 0) << QSize(104, 40);
        QTest::newRow("one column") << randomColours(1, 30, 9) << QPoint(0, -1) << QSize(8, 32);
        QTest::newRow("nothing covered") << odd << QPoint(500, 0) << QSize(24, 24);
        QTest::newRow("greyscale format")
            << ramp.convertToFormat(QImage::Format_Grayscale8) << QPoint(-1, 2) << QSize(208, 40);
    }

    void diffusionsMatchThePlainComputation()
    {
        QFETCH(QImage, picture);
        QFETCH(QPoint, topLeft);
        QFETCH(QSize, frame);
        for (const DotMethod method : {DotMethod::Atkinson, DotMethod::FloydSteinberg}) {
            const BitImage expected = diffusedPlainly(picture, topLeft, frame, method);
            const BitImage dots = DotsOfPicture(picture, topLeft, frame, {method, 128});
            QVERIFY2(dots == expected, firstDifference(dots, expected).constData());
        }
    }

    // Pure black and white come out as the colour rule leaves them, under every method.
    void blackAndWhiteAsTheRule_data()
    {
        QTest::addColumn<DotChoice>("choice");
        QTest::newRow("threshold 1") << threshold(1);
        QTest::newRow("threshold 128") << threshold(128);
        QTest::newRow("threshold 255") << threshold(255);
        QTest::newRow("Floyd-Steinberg") << FloydSteinberg;
        QTest::newRow("Atkinson") << Atkinson;
        QTest::newRow("ordered") << Ordered;
    }

    void blackAndWhiteAsTheRule()
    {
        QFETCH(DotChoice, choice);
        QRandomGenerator random(7);
        QImage picture(96, 64, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, random.bounded(2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        // The frame reaches past the picture on the right and below, and starts inside it.
        for (const QPoint topLeft : {QPoint(0, 0), QPoint(10, 5), QPoint(-8, -3)}) {
            const BitImage rule = DotsOfPicture(picture, topLeft, QSize(104, 72), Rule);
            QCOMPARE(DotsOfPicture(picture, topLeft, QSize(104, 72), choice), rule);
        }
    }

    // The colour rule of the pure function is exactly Save's reading of the canvas.
    void ruleMatchesTheCanvas()
    {
        Canvas canvas;
        canvas.paintPicture(randomColours(900, 700, 3));
        for (const QPoint offset : {QPoint(-200, -200), QPoint(-40, 17), QPoint(300, -1500), QPoint(-1150, 50)}) {
            canvas.CanvasOffset = offset;
            canvas.alignOriginToOffset();
            QCOMPARE(CanvasDots(canvas, QSize(832, 160), Rule), canvas.readDots(832, 160));
        }
    }

    void flatGreyIsHalfBlack_data()
    {
        QTest::addColumn<DotChoice>("choice");
        QTest::newRow("Floyd-Steinberg") << FloydSteinberg;
        QTest::newRow("Atkinson") << Atkinson;
        QTest::newRow("ordered") << Ordered;
    }

    void flatGreyIsHalfBlack()
    {
        QFETCH(DotChoice, choice);
        const BitImage dots = DotsOfPicture(grey(256, 256, 128), QPoint(0, 0), QSize(256, 256), choice);
        QVERIFY2(std::abs(blackShare(dots, QRect(0, 0, 256, 256)) - 0.5) <= 0.01,
                 qPrintable(QString::number(blackShare(dots, QRect(0, 0, 256, 256)))));
    }

    void rampCoverageFollowsTheGrey_data() { flatGreyIsHalfBlack_data(); }

    // A ramp of 32 greys, each 8 dots wide (so that every entry of the ordered matrix counts):
    // each step's black share is within 4 % of its darkness. Atkinson passes on only three
    // quarters of the error, which deepens shadows and lightens highlights (below grey 32 and
    // above 223 they go solid); under it the share is held to 4 % in the middle greys only, and
    // must never grow from one step to the next lighter one.
    void rampCoverageFollowsTheGrey()
    {
        QFETCH(DotChoice, choice);
        QImage ramp(256, 512, QImage::Format_RGB32);
        for (int y = 0; y < ramp.height(); ++y) {
            for (int x = 0; x < ramp.width(); ++x) {
                const int g = x / 8 * 255 / 31;
                ramp.setPixel(x, y, qRgb(g, g, g));
            }
        }
        const BitImage dots = DotsOfPicture(ramp, QPoint(0, 0), QSize(256, 512), choice);
        double darker = 1.0;
        for (int step = 0; step < 32; ++step) {
            const int g = step * 255 / 31;
            const double expected = 1.0 - g / 255.0;
            const double share = blackShare(dots, QRect(8 * step, 0, 8, 512));
            QVERIFY2(share <= darker + 0.01, qPrintable(QStringLiteral("grey %1: %2 black").arg(g).arg(share)));
            darker = share;
            if (choice == Atkinson && (g < 96 || g > 160))
                continue;
            QVERIFY2(std::abs(share - expected) <= 0.04,
                     qPrintable(QStringLiteral("grey %1: %2 black, %3 expected").arg(g).arg(share).arg(expected)));
        }
    }

    void thresholdPerDot_data()
    {
        QTest::addColumn<int>("level");
        for (const int level : {1, 2, 64, 127, 128, 200, 254, 255})
            QTest::newRow(qPrintable(QString::number(level))) << level;
    }

    void thresholdPerDot()
    {
        QFETCH(int, level);
        QImage picture = randomColours(64, 64, quint32(level));
        // Greys on both sides of the level, and on it.
        for (int x = 0; x < 64; ++x) {
            const int g = std::clamp(level - 1 + x % 3, 0, 255);
            picture.setPixel(x, 0, qRgb(g, g, g));
        }
        const BitImage dots = DotsOfPicture(picture, QPoint(0, 0), QSize(64, 64), threshold(level));
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const QColor c = picture.pixelColor(x, y);
                const double luminance = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
                if (std::abs(luminance - level) < 1e-9 && c.red() != c.green())
                    continue; // a tie decided by rounding, not by the rule
                QVERIFY2(dots.dot(x, y) == (luminance < level - 1e-9),
                         qPrintable(QStringLiteral("(%1, %2) luminance %3").arg(x).arg(y).arg(luminance)));
            }
        }
    }

    // Other formats read as the same colours: 16 bits a channel, premultiplied alpha, grey.
    void formats_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("RGBA64") << QImage::Format_RGBA64;
        QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("RGB888") << QImage::Format_RGB888;
        QTest::newRow("indexed") << QImage::Format_Indexed8;
    }

    void formats()
    {
        QFETCH(QImage::Format, format);
        QImage picture = ramp4x4().scaled(40, 40);
        const QImage converted = picture.convertToFormat(format);
        QCOMPARE(converted.convertToFormat(QImage::Format_RGB32), picture);
        for (const DotChoice choice : {Rule, threshold(100), FloydSteinberg, Atkinson, Ordered})
            QCOMPARE(DotsOfPicture(converted, QPoint(3, 2), QSize(48, 48), choice),
                     DotsOfPicture(picture, QPoint(3, 2), QSize(48, 48), choice));
    }

    void fittedSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("fitted");
        QTest::addColumn<QSize>("bitImage");
        QTest::newRow("1600 x 400 to 576") << QSize(1600, 400) << 576 << QSize(576, 144) << QSize(576, 144);
        QTest::newRow("4000 x 3000 to 576") << QSize(4000, 3000) << 576 << QSize(576, 432) << QSize(576, 432);
        QTest::newRow("1000 x 333 to 384, rounded") << QSize(1000, 333) << 384 << QSize(384, 128) << QSize(384, 128);
        QTest::newRow("1000 x 335 to 100") << QSize(1000, 335) << 100 << QSize(100, 34) << QSize(104, 40);
        QTest::newRow("100 x 50 grows to 832") << QSize(100, 50) << 832 << QSize(832, 416) << QSize(832, 416);
        QTest::newRow("tall, height kept to 2000") << QSize(500, 4000) << 384 << QSize(250, 2000) << QSize(256, 2000);
        QTest::newRow("a line stays one dot high") << QSize(3000, 1) << 24 << QSize(24, 1) << QSize(24, 24);
        QTest::newRow("1 x 1 to 24") << QSize(1, 1) << 24 << QSize(24, 24) << QSize(24, 24);
    }

    void fittedSize()
    {
        QFETCH(QSize, picture);
        QFETCH(int, width);
        QFETCH(QSize, fitted);
        QFETCH(QSize, bitImage);
        QCOMPARE(PictureFit::fittedSize(picture, width), fitted);
        QCOMPARE(BitImageSizeForPicture(fitted), bitImage);
        QCOMPARE(FitPicture(grey(picture.width(), picture.height(), 90), fitted).size(), fitted);
    }

    // Averaging happens in linear light: fine black and white lines are a light grey, not 128.
    void fitAveragesInLinearLight()
    {
        QImage lines(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x)
                lines.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
        const QImage fitted = FitPicture(lines, QSize(32, 32));
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 9), QPoint(31, 31)})
            QCOMPARE(qGray(fitted.pixel(p)), 188);
        // A flat colour stays itself, and transparent parts become white.
        QCOMPARE(FitPicture(grey(300, 200, 77), QSize(30, 20)).pixel(12, 7), qRgb(77, 77, 77));
        QImage clear(300, 200, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QCOMPARE(FitPicture(clear, QSize(30, 20)).pixel(5, 5), qRgb(255, 255, 255));
    }

    void loadFitted_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("PNG") << QByteArray("png");
        QTest::newRow("JPEG") << QByteArray("jpg");
        QTest::newRow("BMP") << QByteArray("bmp");
    }

    void loadFitted()
    {
        QFETCH(QByteArray, format);
        TestWorkFolder folder;
        const QString path = folder.filePath(QStringLiteral("wide.") + QString::fromLatin1(format));
        QVERIFY(TestPictures::write(grey(1600, 400, 255), path, format));
        const PictureLoadResult loaded = LoadPicture(path, 576);
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        QCOMPARE(loaded.picture.size(), QSize(576, 144));
        QVERIFY(qGray(loaded.picture.pixel(100, 100)) >= 250);
        QCOMPARE(LoadPicture(path).picture.size(), QSize(1600, 400));
    }

    void settingValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<DotChoice>("choice");
        QTest::newRow("Rule") << QByteArray("Rule") << true << Rule;
        QTest::newRow("Threshold:90") << QByteArray("Threshold:90") << true << threshold(90);
        QTest::newRow("lower case") << QByteArray("threshold:1") << true << threshold(1);
        QTest::newRow("FloydSteinberg") << QByteArray("FloydSteinberg") << true << FloydSteinberg;
        QTest::newRow("Atkinson") << QByteArray("ATKINSON") << true << Atkinson;
        QTest::newRow("Ordered") << QByteArray("Ordered") << true << Ordered;
        QTest::newRow("threshold 0") << QByteArray("Threshold:0") << false << Rule;
        QTest::newRow("threshold 256") << QByteArray("Threshold:256") << false << Rule;
        QTest::newRow("threshold without level") << QByteArray("Threshold") << false << Rule;
        QTest::newRow("threshold -5") << QByteArray("Threshold:-5") << false << Rule;
        QTest::newRow("unknown") << QByteArray("Dither") << false << Rule;
        QTest::newRow("empty") << QByteArray("") << false << Rule;
    }

    void settingValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, known);
        QFETCH(DotChoice, choice);
        QCOMPARE(DotChoiceFromSetting(text).has_value(), known);

        // Through the settings file: unknown values read as the default.
        SettingsRecord record;
        record.PictureDots = Ordered;
        QByteArray file = "Quellomandrite    12-16-2026\r\nPictureDots=" + text + "\r\n";
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        ReadSettings(buffer, record);
        QCOMPARE(record.PictureDots, choice);
    }

    void settingsLines_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<DotChoice>("dots");
        QTest::addColumn<int>("fit");
        QTest::addColumn<bool>("showDots");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("defaults") << QByteArray() << Rule << 0 << false << QByteArray();
        QTest::newRow("all three") << QByteArray("PictureDots=Threshold:77\r\nPictureFit=576\r\nShowDots=On\r\n")
                                   << threshold(77) << 576 << true
                                   << QByteArray("PictureDots=Threshold:77\r\nPictureFit=576\r\nShowDots=On\r\n");
        QTest::newRow("own width") << QByteArray("PictureFit=100\r\nPictureDots=atkinson\r\n") << Atkinson << 100
                                   << false << QByteArray("PictureDots=Atkinson\r\nPictureFit=100\r\n");
        QTest::newRow("fit too narrow") << QByteArray("PictureFit=23\r\n") << Rule << 0 << false << QByteArray();
        QTest::newRow("fit too wide") << QByteArray("PictureFit=833\r\n") << Rule << 0 << false << QByteArray();
        QTest::newRow("fit not a number") << QByteArray("PictureFit=wide\r\n") << Rule << 0 << false << QByteArray();
        QTest::newRow("fit 0") << QByteArray("PictureFit=0\r\n") << Rule << 0 << false << QByteArray();
        QTest::newRow("show dots off") << QByteArray("ShowDots=Off\r\n") << Rule << 0 << false << QByteArray();
    }

    void settingsLines()
    {
        QFETCH(QByteArray, lines);
        QFETCH(DotChoice, dots);
        QFETCH(int, fit);
        QFETCH(bool, showDots);
        QFETCH(QByteArray, written);
        QByteArray file = "Quellomandrite    12-16-2026\r\nInterface=R\r\n" + lines;
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        SettingsRecord record;
        QCOMPARE(ReadSettings(buffer, record).outcome, SettingsReadResult::Outcome::Complete);
        QCOMPARE(record.PictureDots, dots);
        QCOMPARE(record.PictureFit, fit);
        QCOMPARE(record.ShowDots, showDots);
        SettingsSnapshot snapshot;
        snapshot.record = record;
        snapshot.today = QDate(2026, 12, 16);
        QCOMPARE(SettingsFileText(snapshot), "Quellomandrite    12-16-2026\r\nInterface=R\r\n" + written);
    }

    // The dialog's entries, its refusals and Esc.
    void dialog()
    {
        MainFixture f;
        QStringList seen;
        WhenDialogOpens<DlgDots> look([&seen](DlgDots* dialog) {
            auto* dots = dialog->findChild<QComboBox*>(QStringLiteral("CboDots"));
            auto* fit = dialog->findChild<QComboBox*>(QStringLiteral("CboFit"));
            for (int i = 0; i < dots->count(); ++i)
                seen << dots->itemText(i);
            for (int i = 0; i < fit->count(); ++i)
                seen << fit->itemText(i);
            seen << dots->currentText() << fit->currentText()
                 << (dialog->findChild<QLineEdit*>(QStringLiteral("TxtLevel"))->isEnabled() ? "level" : "no level");
            dots->setCurrentIndex(2);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        f.trigger("SetPictureDots");
        QVERIFY(look.seen());
        QCOMPARE(seen, (QStringList{"Colour rule", "Threshold", "Floyd-Steinberg", "Atkinson", "Ordered (8 x 8 Bayer)",
                                    "Natural size", "384 (58 mm paper)", "576 (80 mm paper)", "832", "Width in dots",
                                    "Colour rule", "Natural size", "no level"}));
        QCOMPARE(f.state().AppSettings.PictureDots, Rule);
        QCOMPARE(f.main().statusText(), QStringLiteral("Cancel of Picture Dots."));

        chooseDots(f, 1, 0, QStringLiteral("256"));
        QCOMPARE(f.messages.asked().constLast().text, QStringLiteral("The threshold level is a number from 1 to 255."));
        QCOMPARE(f.state().AppSettings.PictureDots, Rule);
        chooseDots(f, 2, 4, {}, QStringLiteral("23"));
        QCOMPARE(f.messages.asked().constLast().text, QStringLiteral("The width is a number of dots from 24 to 832."));
        QCOMPARE(f.state().AppSettings.PictureFit, 0);

        chooseDots(f, 1, 4, QStringLiteral("77"), QStringLiteral("500"));
        QCOMPARE(f.state().AppSettings.PictureDots, threshold(77));
        QCOMPARE(f.state().AppSettings.PictureFit, 500);
        QCOMPARE(f.main().statusText(), QStringLiteral("Picture dots: Threshold 77, fit to 500 dots."));
        chooseDots(f, 3, 2);
        QCOMPARE(f.state().AppSettings.PictureDots, Atkinson);
        QCOMPARE(f.state().AppSettings.PictureFit, 576);
    }

    // The choices apply to the picture that is open: a new fit scales it again.
    void choicesApplyToTheOpenPicture()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("wide photo.png"));
        QImage photo(1600, 400, QImage::Format_RGB32);
        photo.fill(qRgb(120, 140, 160));
        QVERIFY(TestPictures::write(photo, path, "png"));
        QVERIFY(open(f, path));
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(832, 400));
        chooseDots(f, 2, 2);
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(576, 144));
        QCOMPARE(f.state().LoadedPicture.size(), QSize(576, 144));
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 576 x 144"));
        // The next Open fits too.
        QVERIFY(open(f, path));
        QCOMPARE(f.state().LoadedPicture.size(), QSize(576, 144));
    }

    // Show Dots: after a drag, the frame shows exactly the dots Save writes.
    void showDotsIsWhatSaveWrites_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("fit");
        QTest::newRow("colour rule, natural size") << 0 << 0;
        QTest::newRow("threshold, natural size") << 1 << 0;
        QTest::newRow("Floyd-Steinberg, 384") << 2 << 1;
        QTest::newRow("Atkinson, 576") << 3 << 2;
        QTest::newRow("ordered, 384") << 4 << 1;
    }

    void showDotsIsWhatSaveWrites()
    {
        QFETCH(int, method);
        QFETCH(int, fit);
        MainFixture f;
        f.main().resize(1200, 800);
        const QString path = f.folder.filePath(QStringLiteral("photo.png"));
        QImage photo(700, 300, QImage::Format_RGB32);
        {
            QPainter painter(&photo);
            QLinearGradient gradient(0, 0, 700, 300);
            gradient.setColorAt(0, QColor(20, 40, 200));
            gradient.setColorAt(1, QColor(250, 220, 30));
            painter.fillRect(photo.rect(), gradient);
            painter.setPen(QPen(Qt::black, 6));
            painter.drawEllipse(QPoint(300, 150), 120, 90);
        }
        QVERIFY(TestPictures::write(photo, path, "png"));
        chooseDots(f, method, fit);
        f.trigger("ViewShowDots");
        QVERIFY(f.action("ViewShowDots")->isChecked());
        QVERIFY(open(f, path));
        DotsView* view = f.ui().PicDots;
        QVERIFY(view->isVisible());

        // Drag the picture 37 dots left and 21 up, by the mouse, on the canvas underneath.
        CanvasView* canvas = f.ui().PicGRArea;
        QTest::mousePress(canvas, Qt::LeftButton, {}, onCanvas(f, {100, 60}));
        QTest::mouseMove(canvas, onCanvas(f, {80, 50}));
        QTest::mouseMove(canvas, onCanvas(f, {63, 39}));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, onCanvas(f, {63, 39}));
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-237, -221));

        const QSize size(f.state().ImgWidth, f.state().ImgHeight);
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), size);
        saveAs(f, QStringLiteral("SHOWN"));
        const BitImageReadResult saved = ReadBitImageFile(f.folder.filePath(QStringLiteral("SHOWN.DAT")));
        QVERIFY2(saved.ok(), qPrintable(saved.message));
        QCOMPARE(QSize(saved.data.dots.width, saved.data.dots.height), size);
        int black = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const bool dot = saved.data.dots.dot(x, y);
                black += dot;
                const QRgb pixel = shown.pixel(x, y);
                if (pixel != (dot ? qRgb(0, 0, 0) : qRgb(255, 255, 255)))
                    QFAIL(qPrintable(QStringLiteral("dot (%1, %2) shows %3").arg(x).arg(y).arg(pixel, 8, 16)));
            }
        }
        QVERIFY(black > 0 && black < size.width() * size.height());

        // Off: the picture in its own colours again.
        f.trigger("ViewShowDots");
        QVERIFY(!view->isVisible());
        QVERIFY(!f.state().AppSettings.ShowDots);
    }

    // A banner wider than any frame, dragged so that the frame reaches past its end: where the
    // picture is not, the saved dots are white in every method, and Show Dots says the same.
    void bannerDraggedToItsEndSavesNoInkBeyondIt_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("dropX");          // the drop, for a grab at x 500
        QTest::addColumn<int>("pictureColumns"); // frame columns still on the picture afterwards
        QTest::newRow("colour rule, to the end") << 0 << 100 << 600;
        QTest::newRow("threshold, to the end") << 1 << 100 << 600;
        QTest::newRow("Floyd-Steinberg, to the end") << 2 << 100 << 600;
        QTest::newRow("Atkinson, to the end") << 3 << 100 << 600;
        QTest::newRow("ordered, to the end") << 4 << 100 << 600;
        QTest::newRow("colour rule, to the drop limit") << 0 << -3000 << 0;
        QTest::newRow("Floyd-Steinberg, to the drop limit") << 2 << -3000 << 0;
    }

    void bannerDraggedToItsEndSavesNoInkBeyondIt()
    {
        QFETCH(int, method);
        QFETCH(int, dropX);
        QFETCH(int, pictureColumns);
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("banner.png"));
        // Ink all along: dark stripes 5 dots wide every 10 dots on a light grey.
        QImage banner(2400, 150, QImage::Format_RGB32);
        banner.fill(qRgb(235, 235, 235));
        {
            QPainter painter(&banner);
            for (int x = 0; x < banner.width(); x += 10)
                painter.fillRect(x, 0, 5, 150, QColor(10, 10, 10));
        }
        QVERIFY(TestPictures::write(banner, path, "png"));
        chooseDots(f, method, 0);
        f.trigger("ViewShowDots");
        QVERIFY(open(f, path));
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(832, 152));
        QCOMPARE(f.main().findChild<QLabel*>(QStringLiteral("StBarNote"))->text(),
                 QStringLiteral("The picture is 2400 x 150 dots, larger than the largest bit image (832 x 2000): the "
                                "frame holds 832 x 150 of it. Set > Picture Dots, fit to 832 dots, holds it whole."));

        PlacementCommands& placement = f.main().editCommands().placement();
        QVERIFY(placement.startDrag(QPointF(500, 50), Qt::LeftButton));
        placement.drop(QPointF(dropX, 50));
        const int offset = std::max(-200 + dropX - 500, -PlacementCommands::DropLimit);
        QCOMPARE(f.state().PicGRArea.CanvasOffset.x(), offset);

        const QImage shown = f.ui().PicDots->dots();
        saveAs(f, QStringLiteral("BANNER"));
        const BitImageReadResult saved = ReadBitImageFile(f.folder.filePath(QStringLiteral("BANNER.DAT")));
        QVERIFY2(saved.ok(), qPrintable(saved.message));
        const BitImage& dots = saved.data.dots;
        int inkOnPicture = 0;
        for (int y = 0; y < dots.height; ++y) {
            for (int x = 0; x < dots.width; ++x) {
                const bool onPicture = x < pictureColumns && y < 150;
                if (onPicture) {
                    inkOnPicture += dots.dot(x, y);
                    continue;
                }
                if (dots.dot(x, y))
                    QFAIL(qPrintable(QStringLiteral("black dot at (%1, %2), outside the picture").arg(x).arg(y)));
                if (shown.pixel(x, y) != qRgb(255, 255, 255))
                    QFAIL(qPrintable(QStringLiteral("Show Dots shows ink at (%1, %2)").arg(x).arg(y)));
            }
        }
        if (pictureColumns > 0)
            QVERIFY(inkOnPicture > pictureColumns * 150 / 4);
    }

    // Nothing chosen: the program saves exactly what it always saved.
    void nothingChosenSavesAsBefore()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("colours.png"));
        const QImage picture = randomColours(100, 50, 11);
        QVERIFY(TestPictures::write(picture, path, "png"));
        QVERIFY(open(f, path));
        saveAs(f, QStringLiteral("PLAIN"));
        const BitImageReadResult saved = ReadBitImageFile(f.folder.filePath(QStringLiteral("PLAIN.DAT")));
        QVERIFY(saved.ok());
        QCOMPARE(saved.data.dots, PictureBitImage(picture, QSize(104, 56)));
        for (int x = 0; x < 100; ++x) {
            for (int y = 0; y < 50; ++y)
                QCOMPARE(saved.data.dots.dot(x, y), Canvas::IsBlackDot(Canvas::colorValue(picture.pixel(x, y))));
        }
    }

    // Awkward pictures give sound dots or the program's clear refusal, whatever the choices.
    void awkwardPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fit");    // entry of CboFit
        QTest::addColumn<QSize>("size"); // empty when the picture is refused
        QTest::newRow("1 x 1") << "one.png" << 0 << QSize(24, 24);
        QTest::newRow("1 x 1 fit to 384") << "one.png" << 1 << QSize(384, 384);
        QTest::newRow("16-bit PNG") << "deep.png" << 0 << QSize(104, 64);
        QTest::newRow("16-bit PNG fit to 576") << "deep.png" << 2 << QSize(576, 352);
        QTest::newRow("alpha fit to 832") << "alpha.png" << 3 << QSize(832, 512);
        QTest::newRow("CMYK JPEG") << "cmyk.jpg" << 0 << QSize(104, 64);
        QTest::newRow("CMYK JPEG fit to 384") << "cmyk.jpg" << 1 << QSize(384, 240);
        QTest::newRow("30000 x 30000") << "huge.png" << 0 << QSize();
#if !QM_UNDER_ADDRESS_SANITIZER
        // Read in rows and averaged down as it is read: a fit opens any size. (Minutes under the
        // sanitizer; there the row reader is checked with a small decoder limit instead.)
        QTest::newRow("30000 x 30000 fit to 384") << "huge.png" << 1 << QSize(384, 384);
#endif
    }

    void awkwardPictures()
    {
        QFETCH(QString, name);
        QFETCH(int, fit);
        QFETCH(QSize, size);
        MainFixture f;
        const QString path = f.folder.filePath(name);
        QImage gradient(100, 61, QImage::Format_ARGB32);
        for (int y = 0; y < gradient.height(); ++y) {
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixel(x, y, qRgba(2 * x, 4 * y, 255 - 2 * x, std::min(255, 3 * x + y)));
        }
        if (name == QStringLiteral("one.png")) {
            QVERIFY(TestPictures::write(grey(1, 1, 90), path, "png"));
        } else if (name == QStringLiteral("deep.png")) {
            QVERIFY(TestPictures::write(gradient.convertToFormat(QImage::Format_RGBA64), path, "png"));
            QCOMPARE(QImage(path).depth(), 64);
        } else if (name == QStringLiteral("alpha.png")) {
            QVERIFY(TestPictures::write(gradient, path, "png"));
        } else if (name == QStringLiteral("cmyk.jpg")) {
            const QString rgb = f.folder.filePath(QStringLiteral("rgb.png"));
            QVERIFY(TestPictures::write(gradient.convertToFormat(QImage::Format_RGB32), rgb, "png"));
            if (QProcess::execute(QStringLiteral("convert"),
                                  {rgb, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), path}) != 0)
                QSKIP("ImageMagick's convert makes the CMYK JPEG");
        } else {
            f.folder.write(name, TestPictures::blackPng(30000, 30000));
        }
        chooseDots(f, 2, fit);
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        if (size.isEmpty()) {
            QVERIFY(f.state().PictureFileName.isEmpty());
            QCOMPARE(f.main().statusText(), QStringLiteral("Select file is not opened."));
            QCOMPARE(f.messages.asked().constLast().text, QStringLiteral("Select file is not opened."));
            return;
        }
        QVERIFY2(!f.state().PictureFileName.isEmpty(), qPrintable(f.main().statusText()));
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), size);
        saveAs(f, QStringLiteral("AWKWARD"));
        const BitImageReadResult saved = ReadBitImageFile(f.folder.filePath(QStringLiteral("AWKWARD.DAT")));
        QVERIFY2(saved.ok(), qPrintable(saved.message));
        QCOMPARE(QSize(saved.data.dots.width, saved.data.dots.height), size);
    }

    // A turn after choosing a dither turns the dithered dots.
    void turnsKeepTheChosenDots()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("grey.png"));
        QVERIFY(TestPictures::write(grey(64, 48, 128), path, "png"));
        chooseDots(f, 4, 0);
        QVERIFY(open(f, path));
        const BitImage before = DotsOfPicture(grey(64, 48, 128), QPoint(0, 0), QSize(64, 48), Ordered);
        f.trigger("Edit180turn");
        saveAs(f, QStringLiteral("TURNED"));
        const BitImageReadResult saved = ReadBitImageFile(f.folder.filePath(QStringLiteral("TURNED.DAT")));
        QVERIFY(saved.ok());
        for (int x = 0; x < 64; ++x) {
            for (int y = 0; y < 48; ++y)
                QCOMPARE(saved.data.dots.dot(63 - x, 47 - y), before.dot(x, y));
        }
    }
};

QTEST_MAIN(TestPictureDots)
#include "tst_picturedots.moc"
