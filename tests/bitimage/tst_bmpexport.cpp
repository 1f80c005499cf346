#include "DialogDriver.h"
#include "FileSizeLimit.h"
#include "MainFixture.h"
#include "TestPictures.h"

#include "bitimage/BitImageFile.h"
#include "bitimage/BmpExport.h"
#include "bitimage/BmpExportCommand.h"
#include "bitimage/DlgSave.h"

#include <QCheckBox>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>

namespace {

void exportAs(MainFixture& f, const QString& name)
{
    WhenDialogOpens<DlgSave> driver([name](DlgSave* d) {
        d->findChild<QCheckBox*>(QStringLiteral("ChkBMPSet"))->setChecked(true);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    f.trigger("FileSaveNew");
    QVERIFY(driver.seen());
}

QImage readBmp(const QString& path)
{
    QImageReader reader(path, "BMP");
    return reader.read();
}

} // namespace

class TestBmpExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportsTheOpenedPictureInItsColours()
    {
        MainFixture f;
        QImage picture(100, 50, QImage::Format_RGB32);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 100; ++x)
                picture.setPixel(x, y, qRgb(x * 2, y * 5, 255 - x));
        }
        const QString path = f.folder.filePath(QStringLiteral("photo.png"));
        QVERIFY(picture.save(path));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        f.state().Edited = true;

        exportAs(f, QStringLiteral("logo"));
        QCOMPARE(f.main().statusText(), QStringLiteral("BMP file was completed."));
        const QImage written = readBmp(f.folder.filePath(QStringLiteral("LOGO.BMP")));
        QCOMPARE(written.size(), QSize(104, 56));
        QCOMPARE(written.depth(), 32); // decoded; the file itself is 24 bits
        QCOMPARE(f.folder.read(QStringLiteral("LOGO.BMP")).mid(28, 2), QByteArray("\x18\x00", 2));
        for (int y = 0; y < 56; ++y) {
            for (int x = 0; x < 104; ++x) {
                const QRgb expected = (x < 100 && y < 50) ? picture.pixel(x, y) : qRgb(255, 255, 255);
                QCOMPARE(written.pixel(x, y) & 0xffffff, expected & 0xffffff);
            }
        }
        // The canvas returns to the opened picture: no file name, nothing unsaved.
        QVERIFY(f.state().DatFileName.isEmpty());
        QCOMPARE(f.state().PictureFileName, QStringLiteral("photo.png"));
        QVERIFY(!f.state().Edited);
        QVERIFY(!f.state().DialogCancelled);
        QVERIFY(!f.ui().PrBar->isVisible());
    }

    void exportOfALoadedFileKeepsTheNameForTheNextSave()
    {
        MainFixture f;
        BitImage dots(24, 24);
        dots.setDot(3, 4, true);
        f.folder.write(QStringLiteral("FOO.DAT"), BitImageFileText(dots, QDate(2026, 12, 1)));
        f.main().refreshFileList();
        f.ui().FileList->setCurrentRow(0);
        QCOMPARE(f.state().DatFileName, QStringLiteral("FOO"));

        exportAs(f, QStringLiteral("BAR"));
        const QImage written = readBmp(f.folder.filePath(QStringLiteral("BAR.BMP")));
        QCOMPARE(written.size(), QSize(24, 24));
        QCOMPARE(written.pixel(3, 4) & 0xffffff, 0u);
        QCOMPARE(written.pixel(4, 4) & 0xffffff, 0xffffffu);
        QCOMPARE(f.state().DatFileName, QStringLiteral("BAR"));

        f.trigger("FileSave");
        QCOMPARE(ReadBitImageFile(f.folder.filePath(QStringLiteral("BAR.DAT"))).data.dots, dots);
    }

    // Where the canvas does not reach there is no picture: paper white, as the saved dots are.
    void uncoveredPixelsAreWhite()
    {
        Canvas canvas;
        canvas.CanvasOffset = {4, -200};
        canvas.alignOriginToOffset();
        canvas.setColorAt({4, 0}, qRgb(0, 0, 0));
        const QImage picture = BitImageAreaPicture(canvas, 24, 24);
        QCOMPARE(picture.pixel(3, 0) & 0xffffff, 0xffffffu);
        QCOMPARE(picture.pixel(4, 0) & 0xffffff, 0u);
    }

    void failedExportKeepsEditedAndTheOldFile()
    {
        MainFixture f;
        f.folder.write(QStringLiteral("OLD.BMP"), "previous contents");
        f.state().DatFileName = QStringLiteral("OLD");
        f.state().Edited = true;
        f.main().StatusText(QStringLiteral("before"));
        bool written = true;
        {
            const FileSizeLimit full(64);
            written = f.main().bmpExport().run();
        }
        QVERIFY(!written);
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("It failed to making the BMP file."));
        QCOMPARE(f.messages.asked().constFirst().title, QStringLiteral("Error!"));
        QCOMPARE(f.messages.asked().constFirst().icon, QMessageBox::Critical);
        QCOMPARE(f.main().statusText(), QString());
        QVERIFY(f.state().Edited);
        QVERIFY(f.state().DialogCancelled);
        QCOMPARE(f.folder.read(QStringLiteral("OLD.BMP")), QByteArray("previous contents"));
        QVERIFY(!f.ui().PrBar->isVisible());
    }
};

QTEST_MAIN(TestBmpExport)
#include "tst_bmpexport.moc"
