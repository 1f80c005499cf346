#include "DialogDriver.h"
#include "MainFixture.h"
#include "TestPictures.h"

#include "app/UpDown.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BitImageFileCommands.h"
#include "bitimage/DlgBISiz.h"
#include "bitimage/PictureEnd.h"
#include "bitimage/PictureImport.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

BitImage canvasDots(MainFixture& f)
{
    Canvas copy = f.state().PicGRArea;
    copy.alignOriginToOffset();
    return copy.readDots(f.state().ImgWidth, f.state().ImgHeight);
}

QString makePicture(MainFixture& f, const QString& name, const QImage& picture, const QByteArray& format)
{
    const QString path = f.folder.filePath(name);
    if (!TestPictures::write(picture, path, format))
        qFatal("cannot write %s", qPrintable(name));
    return path;
}

bool open(MainFixture& f, const QString& path)
{
    f.fileDialog.setNextFileName(path);
    f.trigger("FileOpen");
    return !f.state().PictureFileName.isEmpty();
}

const QString CutShort = QStringLiteral("the picture file is cut short");

QByteArray sample(const char* name)
{
    QFile file(QDir(QStringLiteral(QM_SAMPLES)).filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no sample %s", name);
    return file.readAll();
}

void appendLittle(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A 4 x 2 BMP of run-length coded 8-bit dots: a run of four, an absolute row of four, the end code.
QByteArray rle8Bmp()
{
    const QByteArray data("\x04\x00\x00\x00"         // row 0: four dots of colour 0, end of line
                          "\x00\x04\x00\x01\x00\x01" // row 1: four dots given one by one
                          "\x00\x01",                // end of bitmap
                          12);
    QByteArray out("BM");
    appendLittle(out, 14 + 40 + 8 + data.size(), 4);
    appendLittle(out, 0, 4);
    appendLittle(out, 14 + 40 + 8, 4);
    appendLittle(out, 40, 4);
    appendLittle(out, 4, 4); // width
    appendLittle(out, 2, 4); // height
    appendLittle(out, 1, 2);
    appendLittle(out, 8, 2);
    appendLittle(out, 1, 4); // RLE8
    appendLittle(out, quint32(data.size()), 4);
    appendLittle(out, 2835, 4);
    appendLittle(out, 2835, 4);
    appendLittle(out, 2, 4); // colours used
    appendLittle(out, 0, 4);
    out.append(QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8)); // black, white
    return out + data;
}

QByteArray progressiveJpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(picture))
        qFatal("cannot write a progressive JPEG");
    return bytes;
}

// A 24-bit BMP header of the given sides (height negative: rows top-down) and extra bytes of dots.
QByteArray bmpHeader(qint32 width, qint32 height, int dataBytes)
{
    QByteArray out("BM");
    appendLittle(out, quint32(14 + 40 + dataBytes), 4);
    appendLittle(out, 0, 4);
    appendLittle(out, 14 + 40, 4);
    appendLittle(out, 40, 4);
    appendLittle(out, quint32(width), 4);
    appendLittle(out, quint32(height), 4);
    appendLittle(out, 1, 2);
    appendLittle(out, 24, 2);
    appendLittle(out, 0, 4); // uncompressed
    appendLittle(out, 0, 4);
    appendLittle(out, 2835, 4);
    appendLittle(out, 2835, 4);
    appendLittle(out, 0, 4);
    appendLittle(out, 0, 4);
    return out + QByteArray(dataBytes, '\x7f');
}

// A JPEG carrying a whole small JPEG in an application segment, as cameras carry a thumbnail: its
// end marker stands early in the file.
QByteArray jpegWithThumbnail()
{
    const QByteArray main = TestPictures::encoded(TestPictures::pattern(64, 64), "jpg");
    const QByteArray thumbnail = TestPictures::encoded(TestPictures::pattern(16, 16), "jpg");
    QByteArray segment("\xff\xef");
    segment.append(char((thumbnail.size() + 2) >> 8));
    segment.append(char((thumbnail.size() + 2) & 0xff));
    return main.left(2) + segment + thumbnail + main.mid(2);
}

// Whole picture files of every kind the cut-short check follows.
QList<std::pair<const char*, QByteArray>> wholePictures()
{
    const QImage pattern = TestPictures::pattern(64, 48);
    return {
        {"BMP 24-bit", TestPictures::encoded(pattern, "bmp")},
        {"BMP 1-bit", TestPictures::encoded(pattern.convertToFormat(QImage::Format_Mono), "bmp")},
        {"BMP run-length coded", rle8Bmp()},
        {"BMP sample", sample("harbour-fish.bmp")},
        {"JPEG", TestPictures::encoded(pattern, "jpg")},
        {"JPEG progressive", progressiveJpeg(pattern)},
        {"JPEG with a thumbnail", jpegWithThumbnail()},
        {"GIF", TestPictures::gif(pattern)},
        {"GIF sample", sample("green-grocer.gif")},
        {"PNG", TestPictures::encoded(pattern, "png")},
        {"PNG sample", sample("corner-bakery.png")},
        {"icon", TestPictures::encoded(TestPictures::pattern(16, 16), "ico")},
        {"cursor", TestPictures::encoded(TestPictures::pattern(32, 32), "cur")},
    };
}

} // namespace

class TestPictureImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeRule_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("bitImage");
        QTest::newRow("100 x 50") << QSize(100, 50) << QSize(104, 56);
        QTest::newRow("16 x 16") << QSize(16, 16) << QSize(24, 24);
        QTest::newRow("1000 x 3000") << QSize(1000, 3000) << QSize(832, 2000);
        QTest::newRow("1 x 1") << QSize(1, 1) << QSize(24, 24);
        QTest::newRow("24 x 2000") << QSize(24, 2000) << QSize(24, 2000);
        QTest::newRow("25 x 1993") << QSize(25, 1993) << QSize(32, 2000);
        for (int width = 824; width <= 833; ++width)
            QTest::addRow("width %d", width) << QSize(width, 24) << QSize(width == 824 ? 824 : 832, 24);
    }

    void sizeRule()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, bitImage);
        QCOMPARE(BitImageSizeForPicture(picture), bitImage);
    }

    void opensEveryFormat_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bitImage");
        QTest::newRow("BMP") << QByteArray("bmp") << "logo.bmp" << QSize(100, 50) << QSize(104, 56);
        QTest::newRow("JPEG") << QByteArray("jpg") << "photo.JPG" << QSize(100, 50) << QSize(104, 56);
        QTest::newRow("GIF") << QByteArray("gif") << "anim.gif" << QSize(40, 30) << QSize(40, 32);
        QTest::newRow("icon") << QByteArray("ico") << "small.ico" << QSize(16, 16) << QSize(24, 24);
        QTest::newRow("cursor") << QByteArray("cur") << "arrow.cur" << QSize(32, 32) << QSize(32, 32);
        QTest::newRow("PNG") << QByteArray("png") << "logo.png" << QSize(100, 50) << QSize(104, 56);
        QTest::newRow("BMP named .png") << QByteArray("bmp") << "wrongname.png" << QSize(33, 33) << QSize(40, 40);
    }

    void opensEveryFormat()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, fileName);
        QFETCH(QSize, size);
        QFETCH(QSize, bitImage);
        MainFixture f;
        const QString path = makePicture(f, fileName, TestPictures::pattern(size.width(), size.height()), format);
        QVERIFY(open(f, path));

        const AppState& s = f.state();
        QCOMPARE(QSize(s.ImgWidth, s.ImgHeight), bitImage);
        QCOMPARE(s.AppSettings.BIWidth, bitImage.width());
        QCOMPARE(s.AppSettings.BIHeight, bitImage.height());
        QCOMPARE(s.PictureFileName, fileName);
        QVERIFY(s.DatFileName.isEmpty());
        QVERIFY(!s.Edited);
        QCOMPARE(f.main().statusText(), QStringLiteral("Lead the BitImag. (%1)").arg(fileName));
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" %1 x %2").arg(bitImage.width()).arg(bitImage.height()));
        // Its own colours, top-left on the top-left dot; white beyond it.
        if (format != "jpg") // JPEG smears a one-dot row of colour
            QCOMPARE(s.PicGRArea.colorAt({0, 0}), 0x0000FF);
        QVERIFY(Canvas::IsBlackDot(s.PicGRArea.colorAt({1, size.height() / 2}))); // black left half
        QCOMPARE(s.PicGRArea.colorAt({size.width(), 1}), 0xFFFFFF);
        QCOMPARE(s.PicGRArea.colorAt({1, size.height()}), 0xFFFFFF);

        QVERIFY(f.action("FileSaveNew")->isEnabled());
        QVERIFY(!f.action("FileSave")->isEnabled());
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QVERIFY(!f.action("EditReduction")->isEnabled());
        QVERIFY(!f.action("EditExpand")->isEnabled());
        QVERIFY(f.ui().MenuEdit->menuAction()->isEnabled());
        QVERIFY(f.ui().ScrUD->isEnabled());
        QVERIFY(f.ui().ScrLR->isEnabled());
        QVERIFY(f.main().canvasDraggable());
        QCOMPARE(s.Undo.UndoCount, 0);
    }

    void transparentPartsShowTheBackColour()
    {
        MainFixture f;
        QImage picture(30, 30, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int i = 0; i < 30; ++i)
            picture.setPixel(i, i, qRgba(0, 0, 0, 255));
        QVERIFY(open(f, makePicture(f, QStringLiteral("t.png"), picture, "png")));
        QCOMPARE(f.state().PicGRArea.colorAt({5, 5}), 0);
        QCOMPARE(f.state().PicGRArea.colorAt({5, 6}), 0xFFFFFF);
        QCOMPARE(f.state().PicGRArea.colorAt({29, 0}), 0xFFFFFF);
    }

    void marginIsSavedWhite()
    {
        MainFixture f;
        QImage black(100, 50, QImage::Format_RGB32);
        black.fill(Qt::black);
        QVERIFY(open(f, makePicture(f, QStringLiteral("black.bmp"), black, "bmp")));
        f.state().DatFileName = QStringLiteral("MARGIN");
        QVERIFY(f.main().bitImageFiles().save());
        const BitImage dots = ReadBitImageFile(f.folder.filePath(QStringLiteral("MARGIN.DAT"))).data.dots;
        QCOMPARE(dots.width, 104);
        QCOMPARE(dots.height, 56);
        for (int x = 0; x < 104; ++x) {
            for (int y = 0; y < 56; ++y)
                QCOMPARE(dots.dot(x, y), x < 100 && y < 50);
        }
    }

    void largePictureIsCropped()
    {
        MainFixture f;
        QImage big(1000, 3000, QImage::Format_RGB32);
        big.fill(Qt::white);
        for (int y = 0; y < 3000; ++y)
            big.setPixel(831, y, qRgb(0, 0, 0));
        QVERIFY(open(f, makePicture(f, QStringLiteral("big.png"), big, "png")));
        QCOMPARE(f.state().ImgWidth, 832);
        QCOMPARE(f.state().ImgHeight, 2000);
        const BitImage dots = canvasDots(f);
        QVERIFY(dots.dot(831, 1999));
        QVERIFY(!dots.dot(830, 1999));
        QVERIFY(!f.action("Edit90turn")->isEnabled());
        QVERIFY(!f.action("Edit270turn")->isEnabled());
    }

    void quarterTurnsFollowThePictureHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("832") << 832 << true;
        QTest::newRow("833") << 833 << false;
    }

    void quarterTurnsFollowThePictureHeight()
    {
        QFETCH(int, height);
        QFETCH(bool, enabled);
        MainFixture f;
        QVERIFY(open(f, makePicture(f, QStringLiteral("tall.png"), TestPictures::pattern(24, height), "png")));
        QCOMPARE(f.action("Edit90turn")->isEnabled(), enabled);
        QCOMPARE(f.action("Edit270turn")->isEnabled(), enabled);
    }

    void withoutAutoSizeTheConfiguredSizeStays()
    {
        MainFixture f;
        f.trigger("ViewAutoBISize");
        QVERIFY(open(f, makePicture(f, QStringLiteral("small.bmp"), TestPictures::pattern(100, 50), "bmp")));
        QCOMPARE(f.state().ImgWidth, 256);
        QCOMPARE(f.state().ImgHeight, 192);
        QVERIFY(Canvas::IsBlackDot(f.state().PicGRArea.colorAt({1, 25})));
        QCOMPARE(f.state().PicGRArea.colorAt({200, 100}), 0xFFFFFF);
    }

    void notAPictureLeavesAnEmptyImage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("this is not a picture at all\r\n");
        QTest::newRow("empty") << QByteArray();
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            TestPictures::pattern(64, 64).save(&buffer, "PNG");
        }
        QTest::newRow("truncated PNG") << png.left(60);
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            TestPictures::pattern(64, 64).save(&buffer, "BMP");
        }
        QTest::newRow("BMP cut to 1 %") << bmp.left(bmp.size() / 100);
        const QByteArray jpeg = TestPictures::encoded(TestPictures::pattern(64, 64), "jpg");
        QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2);
        const QByteArray gif = TestPictures::gif(TestPictures::pattern(64, 64));
        QTest::newRow("GIF without its trailer") << gif.left(gif.size() - 1);
        QTest::newRow("PNG without its end chunk") << png.left(png.size() - 12);
        bmp.replace(2, 4, QByteArray(4, '\xff'));
        QTest::newRow("BMP with a broken header") << bmp.left(40);
    }

    void notAPictureLeavesAnEmptyImage()
    {
        QFETCH(QByteArray, content);
        MainFixture f({"Quellomandrite\r\nBIWidth=104\r\nBIHeight=56\r\n"});
        f.folder.write(QStringLiteral("broken.bmp"), content);
        QVERIFY(!open(f, f.folder.filePath(QStringLiteral("broken.bmp"))));
        QCOMPARE(f.main().statusText(), QStringLiteral("Select file is not opened."));
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("Select file is not opened."));
        QCOMPARE(f.messages.asked().constFirst().title, QStringLiteral("File Error!"));
        QCOMPARE(f.messages.asked().constFirst().icon, QMessageBox::Warning);
        QCOMPARE(f.state().ImgWidth, 104);
        QCOMPARE(f.state().ImgHeight, 56);
        QVERIFY(f.state().PictureFileName.isEmpty());
        QVERIFY(f.state().LoadedPicture.isNull());
        QCOMPARE(canvasDots(f), BitImage(104, 56));
    }

    // The picture is read before the question: one cut short leaves the edited image where it is,
    // nothing cleared and nothing asked but the refusal.
    void cutShortPictureOverAnEditedImageKeepsIt()
    {
        MainFixture f;
        const QString whole = makePicture(f, QStringLiteral("whole.png"), TestPictures::pattern(64, 48), "png");
        QVERIFY(open(f, whole));
        f.state().PicGRArea.setColorAt({3, 3}, qRgb(0, 0, 0));
        f.state().Edited = true;
        const BitImage before = canvasDots(f);
        const QByteArray png = TestPictures::encoded(TestPictures::pattern(80, 80), "png");
        f.folder.write(QStringLiteral("cut.png"), png.left(png.size() / 2));
        f.messages.clearAsked();

        f.fileDialog.setNextFileName(f.folder.filePath(QStringLiteral("cut.png")));
        f.trigger("FileOpen");
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("Select file is not opened."));
        QCOMPARE(f.main().statusText(), QStringLiteral("Select file is not opened."));
        QVERIFY(f.state().Edited);
        QCOMPARE(f.state().PictureFileName, QStringLiteral("whole.png"));
        QVERIFY(!f.state().LoadedPicture.isNull());
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(64, 48));
        QCOMPARE(canvasDots(f), before);
    }

    void cutShortAtAnyLength_data()
    {
        QTest::addColumn<QByteArray>("whole");
        for (const auto& [name, bytes] : wholePictures())
            QTest::newRow(name) << bytes;
    }

    void cutShortAtAnyLength()
    {
        QFETCH(QByteArray, whole);
        QVERIFY(!whole.isEmpty());
        QVERIFY(!PictureEnd::isCutShort(whole));
        QVERIFY(!PictureEnd::isCutShort(whole + QByteArray("\0\0 more bytes after the end\xff\xd8", 26)));
        // From the longest signature on, every shorter file is judged cut short.
        for (qsizetype length = 8; length < whole.size(); ++length)
            QVERIFY2(PictureEnd::isCutShort(whole.left(length)), qPrintable(QString::number(length)));
    }

    void wholePicturesWithBytesAfterTheEndOpen_data() { cutShortAtAnyLength_data(); }

    void wholePicturesWithBytesAfterTheEndOpen()
    {
        QFETCH(QByteArray, whole);
        TestWorkFolder folder;
        folder.write(QStringLiteral("whole"), whole + QByteArray(100, '\0'));
        const PictureLoadResult loaded = LoadPicture(folder.filePath(QStringLiteral("whole")));
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    }

    void cutShortPicturesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QImage pattern = TestPictures::pattern(64, 48);
        const QList<std::pair<const char*, QByteArray>> files{
            {"BMP", TestPictures::encoded(pattern, "bmp")},
            {"JPEG", TestPictures::encoded(pattern, "jpg")},
            {"GIF", sample("green-grocer.gif")},
            {"PNG", TestPictures::encoded(pattern, "png")},
        };
        for (const auto& [name, whole] : files) {
            for (const int percent : {1, 10, 50, 90, 99}) {
                const qsizetype length = std::max<qsizetype>(8, whole.size() * percent / 100);
                QTest::addRow("%s cut to %d %% (%lld of %lld bytes)", name, percent, qlonglong(length),
                              qlonglong(whole.size()))
                    << whole.left(length);
            }
            QTest::addRow("%s without its last byte", name) << whole.left(whole.size() - 1);
        }
        const QByteArray thumbnail = jpegWithThumbnail();
        QTest::newRow("JPEG cut right after its thumbnail") << thumbnail.left(thumbnail.indexOf("\xff\xd9", 4) + 2);
    }

    void cutShortPicturesAreRefused()
    {
        QFETCH(QByteArray, file);
        TestWorkFolder folder;
        folder.write(QStringLiteral("cut picture.bmp"), file);
        const PictureLoadResult loaded = LoadPicture(folder.filePath(QStringLiteral("cut picture.bmp")));
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.error, CutShort);
    }

    // Sides whose pixel data would need more bytes than a 64-bit count holds, or a row count
    // with no top-down form, are no picture; sides a file could hold are judged as usual.
    void hugeBmpSizes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<PictureEnd::Judgement>("judgement");
        QTest::addColumn<QString>("error");
        const QString impossible = QStringLiteral("the picture's header gives sizes no picture file can have");
        const qint32 most = std::numeric_limits<qint32>::max();
        const qint32 least = std::numeric_limits<qint32>::min();
        QTest::newRow("2^31 - 1 x -2^31")
            << bmpHeader(most, least, 64) << PictureEnd::Judgement::Impossible << impossible;
        QTest::newRow("2^31 - 1 x 2^31 - 1")
            << bmpHeader(most, most, 64) << PictureEnd::Judgement::Impossible << impossible;
        QTest::newRow("2^31 - 1 x -(2^31 - 1)")
            << bmpHeader(most, -most, 64) << PictureEnd::Judgement::Impossible << impossible;
        QTest::newRow("2^31 - 1 x 1") << bmpHeader(most, 1, 64) << PictureEnd::Judgement::CutShort << CutShort;
        QTest::newRow("1 x 2^31 - 1") << bmpHeader(1, most, 64) << PictureEnd::Judgement::CutShort << CutShort;
        QTest::newRow("4 x -4, whole") << bmpHeader(4, -4, 48) << PictureEnd::Judgement::Whole << QString();
    }

    void hugeBmpSizes()
    {
        QFETCH(QByteArray, file);
        QFETCH(PictureEnd::Judgement, judgement);
        QFETCH(QString, error);
        QCOMPARE(PictureEnd::judge(file), judgement);
        TestWorkFolder folder;
        folder.write(QStringLiteral("huge.bmp"), file);
        const PictureLoadResult loaded = LoadPicture(folder.filePath(QStringLiteral("huge.bmp")));
        QCOMPARE(loaded.ok(), error.isEmpty());
        QCOMPARE(loaded.error, error);
    }

    // Pictures read a row at a time (any PNG; a BMP beyond the decoder's limit, here made small by
    // lowering the limit) come out as Qt's decoder and the fit make them.
    void rowsReadAsTheDecoderReads_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QImage>("picture");
        QImage photo(701, 403, QImage::Format_RGB32); // over 1 MB as ARGB32
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb((x * 7 + y) & 0xff, (y * 5) & 0xff, (x * y) & 0xff));
        }
        QTest::newRow("BMP 24-bit") << QByteArray("bmp") << photo;
        QTest::newRow("BMP 8-bit palette")
            << QByteArray("bmp") << photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QTest::newRow("BMP 1-bit") << QByteArray("bmp") << photo.convertToFormat(QImage::Format_Mono);
        QTest::newRow("PNG") << QByteArray("png") << photo;
        QImage clear = photo.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < clear.height(); ++y) {
            for (int x = 0; x < clear.width(); ++x)
                clear.setPixel(x, y, (clear.pixel(x, y) & 0x00ffffff) | (uint(x + y) & 0xff) << 24);
        }
        QTest::newRow("PNG with transparency") << QByteArray("png") << clear;
        QTest::newRow("PNG grey") << QByteArray("png") << photo.convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("PNG 16-bit") << QByteArray("png") << clear.convertToFormat(QImage::Format_RGBA64);
    }

    void rowsReadAsTheDecoderReads()
    {
        QFETCH(QByteArray, format);
        QFETCH(QImage, picture);
        const QByteArray file = TestPictures::encoded(picture, format);
        QVERIFY(!file.isEmpty());
        QImage decoded;
        QVERIFY(decoded.loadFromData(file, format.constData()));
        TestWorkFolder folder;
        folder.write(QStringLiteral("picture"), file);
        const QString path = folder.filePath(QStringLiteral("picture"));

        const PictureLoadResult natural = LoadPicture(path);
        QVERIFY2(natural.ok(), qPrintable(natural.error));
        QCOMPARE(natural.picture.convertToFormat(QImage::Format_ARGB32),
                 decoded.convertToFormat(QImage::Format_ARGB32));

        const int limit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(0);
        const PictureLoadResult whole = LoadPicture(path, 150);
        QImageReader::setAllocationLimit(1); // 1 MB: this picture only fits in rows
        const PictureLoadResult rows = LoadPicture(path, 150);
        const PictureLoadResult tooLarge = LoadPicture(path);
        QImageReader::setAllocationLimit(limit);
        QVERIFY2(whole.ok(), qPrintable(whole.error));
        QVERIFY2(rows.ok(), qPrintable(rows.error));
        QCOMPARE(rows.picture.size(), QSize(150, 86));
        QCOMPARE(rows.picture, FitPicture(decoded, QSize(150, 86)));
        QCOMPARE(rows.picture, whole.picture);
        QVERIFY(!tooLarge.ok());
        QCOMPARE(tooLarge.tooLarge, picture.size());
    }

    void cancelledDialogChangesNothing()
    {
        MainFixture f;
        f.state().PicGRArea.setColorAt({1, 1}, qRgb(0, 0, 0));
        f.trigger("FileOpen"); // the scripted chooser answers nothing
        QCOMPARE(f.main().statusText(), QStringLiteral("Image file was not opened."));
        QCOMPARE(f.state().PicGRArea.colorAt({1, 1}), 0);
        QVERIFY(f.messages.asked().isEmpty());
    }

    void editedImageCanBeKept()
    {
        MainFixture f;
        f.trigger("SetDefaultBISize"); // Edited
        f.state().PicGRArea.setColorAt({1, 1}, qRgb(0, 0, 0));
        f.messages.setNextAnswer(QMessageBox::No);
        QVERIFY(!open(f, makePicture(f, QStringLiteral("p.png"), TestPictures::pattern(40, 40), "png")));
        QCOMPARE(f.main().statusText(), QStringLiteral("Opening the file was canceled."));
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("The Bit image is edited. Is it cleared?"));
        QVERIFY(f.state().Edited);
        QCOMPARE(f.state().PicGRArea.colorAt({1, 1}), 0);
        QCOMPARE(f.state().ImgHeight, 128);
    }

    void realChooserTakesATypedPathAndEnter()
    {
        MainFixture f;
        f.fileDialog.setScripted(false);
        QDir().mkpath(f.folder.filePath(QStringLiteral("pictures")));
        const QString path = makePicture(f, QStringLiteral("pictures/SHOP.PNG"), TestPictures::pattern(48, 24), "png");
        WhenDialogOpens<QFileDialog> driver([&path](QFileDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Open the Image File"));
            QVERIFY(dialog->selectedNameFilter().startsWith(QStringLiteral("All Pictures (")));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(path); // as pasted: typing races the completer's folder scan
            QTest::keyClick(edit, Qt::Key_Return);
            if (dialog->isVisible()) { // never leave the test waiting on the dialog
                dialog->reject();
                QFAIL("the chooser did not take the path");
            }
        });
        f.trigger("FileOpen");
        QVERIFY(driver.seen());
        QCOMPARE(f.state().PictureFileName, QStringLiteral("SHOP.PNG"));
        QCOMPARE(f.state().ImgWidth, 48);
    }

    void dialogTitleFilterAndPresetName()
    {
        MainFixture f;
        const QString path = makePicture(f, QStringLiteral("first.png"), TestPictures::pattern(24, 24), "png");
        QVERIFY(open(f, path));
        f.trigger("FileOpen");
        QCOMPARE(f.fileDialog.requests().size(), 2);
        const auto& first = f.fileDialog.requests().constFirst();
        QCOMPARE(first.title, QStringLiteral("Open the Image File"));
        QVERIFY(first.presetName.isEmpty());
        const QStringList filters = first.filter.split(QStringLiteral(";;"));
        QVERIFY(filters.first().startsWith(
            QStringLiteral("All Pictures (*.bmp *.BMP *.jpg *.JPG *.jpeg *.JPEG *.gif *.GIF *.ico *.ICO *.cur *.CUR "
                           "*.png *.PNG *.")));
        QCOMPARE(filters.mid(1, 6), QStringList({"BMP File (*.bmp *.BMP)", "JPEG File  (*.jpg *.JPG *.jpeg *.JPEG)",
                                                 "GIF File (*.gif *.GIF)", "Icon File (*.ico *.ICO)",
                                                 "Cursor File (*.cur *.CUR)", "PNG File (*.png *.PNG)"}));
        // After them, what the image plugins read besides, each in the first entry too.
        const QStringList more = filters.mid(7);
        QVERIFY2(more.contains(QStringLiteral("WebP File (*.webp *.WEBP)")), qPrintable(more.join(u'|')));
        QVERIFY2(more.contains(QStringLiteral("TIFF File (*.tif *.TIF *.tiff *.TIFF)")), qPrintable(more.join(u'|')));
        QVERIFY(filters.first().contains(QStringLiteral("*.webp")));
        // The first Open starts in the user's pictures folder (or home), not the program's folder.
        QVERIFY(first.directory != f.folder.path());
        QCOMPARE(f.fileDialog.requests().at(1).presetName, QStringLiteral("first.png"));
        QCOMPARE(f.fileDialog.requests().at(1).directory, f.folder.path());
    }

    void sizeDialogRepaintsTheOpenedPicture()
    {
        MainFixture f;
        QVERIFY(open(f, makePicture(f, QStringLiteral("p.bmp"), TestPictures::pattern(100, 50), "bmp")));
        f.state().PicGRArea.setColorAt({150, 10}, qRgb(0, 0, 0)); // a stray dot the repaint clears
        WhenDialogOpens<DlgBISiz> driver([](DlgBISiz* d) {
            d->findChild<QComboBox*>(QStringLiteral("CboBIWidth"))->setCurrentIndex(29); // 256
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
        });
        f.trigger("SetBISize");
        QVERIFY(driver.seen());
        QCOMPARE(f.state().ImgWidth, 256);
        QCOMPARE(f.state().PicGRArea.colorAt({150, 10}), 0xFFFFFF);
        QVERIFY(Canvas::IsBlackDot(f.state().PicGRArea.colorAt({1, 25})));
    }
};

QTEST_MAIN(TestPictureImport)
#include "tst_pictureimport.moc"
