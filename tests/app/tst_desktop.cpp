// What the window offers around its menus: drops and paste through File > Open's path, Open Recent,
// Redo, zoom, the window growing to the picture, the ink warning, the save dialog that explains
// itself, the next step after a save, the icons of the boxes and Help > Manual.
#include "DialogDriver.h"
#include "MainFixture.h"
#include "TestPictures.h"

#include "app/DesktopCommands.h"
#include "app/DlgManual.h"
#include "app/DlgTitle.h"
#include "app/ManualPage.h"
#include "app/Settings.h"
#include "app/UpDown.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgSave.h"
#include "bitimage/PictureDots.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

BitImage stripes(int width, int height)
{
    BitImage dots(width, height);
    for (int x = 0; x < width; x += 2) {
        for (int y = 0; y < height; ++y)
            dots.setDot(x, y, true);
    }
    return dots;
}

// A logo in colours on white: a black bar and, under it, a line of teal (#2a9d8f) text-like strokes.
QImage tealLogo()
{
    QImage logo(200, 80, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    painter.fillRect(10, 10, 180, 14, Qt::black);
    for (int x = 10; x < 190; x += 8)
        painter.fillRect(x, 40, 4, 24, QColor(0x2a, 0x9d, 0x8f));
    return logo;
}

// A drop of urls (or an image) at the middle of widget, delivered as the window system would.
bool drop(QWidget* widget, QMimeData* data)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropped);
    // The commands run once the drop's own event has ended.
    QCoreApplication::processEvents();
    return dropped.isAccepted();
}

QMimeData* urls(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& path : paths)
        list << QUrl::fromLocalFile(path);
    data->setUrls(list);
    return data;
}

void saveAs(MainFixture& f, const std::function<void(DlgSave*)>& act)
{
    WhenDialogOpens<DlgSave> driver(act);
    f.trigger("FileSaveNew");
    QVERIFY(driver.seen());
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A picture dropped on the window opens as File > Open opens it, with New's question first.
    void droppedPictureOpensAsFileOpen()
    {
        MainFixture f;
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(QStringLiteral("logo & co.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(100, 50), path, "png"));
        f.state().Edited = true;
        f.messages.setNextAnswer(QMessageBox::No);
        std::unique_ptr<QMimeData> data(urls({path}));
        QVERIFY(drop(&f.main(), data.get()));
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("The Bit image is edited. Is it cleared?"));
        QCOMPARE(f.main().statusText(), QStringLiteral("Opening the file was canceled."));
        QVERIFY(f.state().PictureFileName.isEmpty());

        f.messages.setNextAnswer(QMessageBox::Yes);
        QVERIFY(drop(&f.main(), data.get()));
        QCOMPARE(f.state().PictureFileName, QStringLiteral("logo & co.png"));
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(104, 56));
        QCOMPARE(f.main().statusText(), QStringLiteral("Lead the BitImag. (logo & co.png)"));
        // Open Recent has it, its "&" shown as it is.
        QCOMPARE(f.state().AppSettings.RecentFiles, QStringList{path});
        QMenu* recent = f.ui().FileOpenRecent;
        QCOMPARE(recent->actions().size(), 1);
        QCOMPARE(recent->actions().constFirst()->text(), QStringLiteral("&1 logo && co.png"));
    }

    // A dropped file that is no picture gets Open's own refusal.
    void droppedFileThatIsNoPictureIsRefusedAsOpenRefuses()
    {
        MainFixture f;
        f.folder.write(QStringLiteral("notes.txt"), "not a picture");
        std::unique_ptr<QMimeData> data(urls({f.folder.filePath(QStringLiteral("notes.txt"))}));
        QVERIFY(drop(&f.main(), data.get()));
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("Select file is not opened."));
        QVERIFY(f.state().AppSettings.RecentFiles.isEmpty());
    }

    // A bit image file from another folder is copied into the work folder and chosen there; one of
    // the same name is replaced only when the operator says so.
    void droppedBitImageFileIsCopiedInAndLoaded()
    {
        MainFixture f;
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(QStringLiteral("ROSA.DAT"));
        QVERIFY(WriteBitImageFile(path, stripes(64, 32), QDate(2026, 1, 2)));
        std::unique_ptr<QMimeData> data(urls({path}));
        QVERIFY(drop(&f.main(), data.get()));
        QVERIFY(f.folder.exists(QStringLiteral("ROSA.DAT")));
        QCOMPARE(f.state().DatFileName, QStringLiteral("ROSA"));
        QCOMPARE(f.state().ImgWidth, 64);
        QCOMPARE(f.ui().FileList->currentItem()->text(), QStringLiteral("ROSA.DAT"));

        // Again, with another picture under that name: asked, and No keeps the work folder's file.
        const QByteArray before = f.folder.read(QStringLiteral("ROSA.DAT"));
        QVERIFY(WriteBitImageFile(path, stripes(32, 24), QDate(2026, 1, 2)));
        f.messages.setNextAnswer(QMessageBox::No);
        QVERIFY(drop(&f.main(), data.get()));
        QCOMPARE(f.messages.asked().constLast().text, QStringLiteral("Overwrite the File?"));
        QCOMPARE(f.folder.read(QStringLiteral("ROSA.DAT")), before);

        // A file that is no bit image is refused before anything is copied.
        const QString broken = elsewhere.filePath(QStringLiteral("BROKEN.DAT"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a bit image\r\n");
        file.close();
        std::unique_ptr<QMimeData> bad(urls({broken}));
        QVERIFY(drop(&f.main(), bad.get()));
        QVERIFY(!f.folder.exists(QStringLiteral("BROKEN.DAT")));
        QVERIFY(f.messages.asked().constLast().text.startsWith(QStringLiteral("It was failed to open the file.")));
    }

    // A list of bit image files dropped on the NV list goes into it, each as selecting it and Add do.
    void droppedBitImageFilesGoIntoTheNvList()
    {
        MainFixture f;
        QStringList paths;
        for (const char* name : {"ONE.DAT", "TWO.DAT", "THREE.DAT"}) {
            paths << f.folder.filePath(QLatin1String(name));
            QVERIFY(WriteBitImageFile(paths.constLast(), stripes(32, 24), QDate(2026, 1, 2)));
        }
        f.main().refreshFileList();
        std::unique_ptr<QMimeData> data(urls(paths));
        QVERIFY(drop(f.ui().LstNVBI->viewport(), data.get()));
        QCOMPARE(f.ui().LstNVBI->count(), 3);
        QCOMPARE(f.ui().LstNVBI->item(0)->text().trimmed(), QStringLiteral("ONE"));
        QCOMPARE(f.ui().LstNVBI->item(2)->text().trimmed(), QStringLiteral("THREE"));
        QVERIFY(f.action("FileOutput")->isEnabled());

        // A picture is not a bit image file: the list leaves it to the window, which opens it.
        const QString picture = f.folder.filePath(QStringLiteral("p.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(24, 24), picture, "png"));
        std::unique_ptr<QMimeData> pictures(urls({picture}));
        QVERIFY(drop(f.ui().LstNVBI->viewport(), pictures.get()));
        QCOMPARE(f.ui().LstNVBI->count(), 3);
        QCOMPARE(f.state().PictureFileName, QStringLiteral("p.png"));
    }

    // Paste: a picture on the clipboard opens as a picture, and a new fit can read it again.
    void pastedPictureOpens()
    {
        MainFixture f;
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(qRgb(220, 0, 0));
        QApplication::clipboard()->setImage(red);
        f.trigger("FilePaste");
        QCOMPARE(f.state().PictureFileName, QStringLiteral("Clipboard.png"));
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(40, 32));
        QCOMPARE(f.state().PicGRArea.colorAtFrame({5, 5}), Canvas::colorValue(qRgb(220, 0, 0)));
        // The clipboard is no file the operator chose: Open Recent stays as it was.
        QVERIFY(f.state().AppSettings.RecentFiles.isEmpty());

        QApplication::clipboard()->setText(QStringLiteral("words"));
        f.trigger("FilePaste");
        QCOMPARE(f.main().statusText(), QStringLiteral("The clipboard holds no picture."));
        QCOMPARE(f.state().PictureFileName, QStringLiteral("Clipboard.png"));
    }

    // Open Recent: the last eight, newest first, kept in the settings file; a missing one is named
    // when chosen and leaves the list.
    void openRecentKeepsTheLastEight()
    {
        QStringList paths;
        {
            MainFixture f;
            for (int i = 0; i < 10; ++i) {
                paths << f.folder.filePath(QStringLiteral("p%1.png").arg(i));
                QVERIFY(TestPictures::write(TestPictures::pattern(24 + i, 24), paths.constLast(), "png"));
                f.fileDialog.setNextFileName(paths.constLast());
                f.trigger("FileOpen");
            }
            const QStringList& recent = f.state().AppSettings.RecentFiles;
            QCOMPARE(recent.size(), 8);
            QCOMPARE(recent.constFirst(), paths[9]);
            QCOMPARE(recent.constLast(), paths[2]);
            QMenu* menu = f.ui().FileOpenRecent;
            QCOMPARE(menu->actions().size(), 8);
            QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("&1 p9.png"));

            // Written and read back.
            const QByteArray text = SettingsFileText({f.state().AppSettings, 256, 192, 8010, 5550, QDate(2026, 1, 2)});
            QVERIFY(text.contains("Recent1=" + paths[9].toUtf8() + "\r\n"));
            SettingsRecord read;
            const QString file = f.folder.filePath(QStringLiteral("check.ini"));
            QVERIFY(WriteSettingsFile(file, {f.state().AppSettings, 256, 192, 8010, 5550, QDate(2026, 1, 2)}));
            ReadSettingsFile(file, read);
            QCOMPARE(read.RecentFiles, recent);

            // Chosen from the menu: opened as File > Open would.
            menu->actions().at(3)->trigger();
            QCOMPARE(f.state().PictureFileName, QStringLiteral("p6.png"));
            QCOMPARE(f.state().AppSettings.RecentFiles.constFirst(), paths[6]);

            QFile::remove(paths[5]);
            f.messages.clearAsked();
            menu->actions().at(4)->trigger(); // p5.png (after p6, p9, p8, p7), now missing
            QCOMPARE(f.messages.asked().size(), 1);
            QVERIFY(f.messages.asked().constFirst().text.contains(paths[5]));
            QVERIFY(!f.state().AppSettings.RecentFiles.contains(paths[5]));
            QCOMPARE(f.state().PictureFileName, QStringLiteral("p6.png"));
        }
    }

    // Redo does again what Restore took back: a move and a turn; a new step forgets it.
    void redoDoesAgainWhatRestoreTookBack()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("p.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(64, 48), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        QAction* redo = f.action("EditRedo");
        QVERIFY(!redo->isEnabled());

        f.ui().ScrLR->step(0); // right by 4
        const QPoint moved = f.state().PicGRArea.CanvasOffset;
        QCOMPARE(moved, QPoint(-196, -200));
        f.trigger("EditReverse");
        const QImage reversed = f.state().PicGRArea.image().copy();

        f.trigger("EditRestore"); // the reverse
        QVERIFY(f.state().PicGRArea.image() != reversed);
        QVERIFY(redo->isEnabled());
        f.trigger("EditRestore"); // the move
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200));
        QVERIFY(!f.action("EditRestore")->isEnabled());

        f.trigger("EditRedo");
        QCOMPARE(f.state().PicGRArea.CanvasOffset, moved);
        f.trigger("EditRedo");
        QCOMPARE(f.state().PicGRArea.image(), reversed);
        QVERIFY(!redo->isEnabled());
        QVERIFY(f.action("EditRestore")->isEnabled());

        // Taken back again, then a new step: nothing is left to redo.
        f.trigger("EditRestore");
        QVERIFY(redo->isEnabled());
        f.ui().ScrUD->step(1);
        QVERIFY(!redo->isEnabled());
    }

    // A quarter turn taken back is redone as the same turn, not its opposite.
    void redoOfAQuarterTurn()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("p.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(64, 32), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        f.trigger("Edit90turn");
        const QImage turned = f.state().PicGRArea.image().copy();
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(32, 64));
        f.trigger("EditRestore");
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(64, 32));
        f.trigger("EditRedo");
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(32, 64));
        QCOMPARE(f.state().PicGRArea.image(), turned);
    }

    // Zoom: the frame and canvas grow by whole pixels per dot, and a drag still moves whole dots.
    void zoomScalesTheCanvasAndKeepsDotsSharp()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("p.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(64, 48), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        FrameView* frame = f.ui().PicSelBI;
        QCOMPARE(frame->size(), QSize(66, 50));

        f.trigger("ViewZoomIn");
        QCOMPARE(f.state().ZoomPercent, 200);
        QCOMPARE(frame->size(), QSize(130, 98));
        QCOMPARE(f.main().statusText(), QStringLiteral("Zoom 200 %"));
        // Dot (0, 0) is black (the pattern's left half): a square of 2 x 2 pixels, sharp.
        const QImage shown = frame->inside()->grab().toImage();
        QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red)); // the pattern's red top row
        QCOMPARE(shown.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(0, 2), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(127, 4), QColor(Qt::white));

        // A drag of 20 pixels is 10 dots.
        CanvasView* canvas = f.ui().PicGRArea;
        const QPoint start = QPoint(40, 40) - canvas->pos();
        QTest::mousePress(canvas, Qt::LeftButton, {}, start);
        QTest::mouseMove(canvas, start + QPoint(10, 0));
        QTest::mouseMove(canvas, start + QPoint(20, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(20, 0));
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-190, -200));
        f.trigger("EditRestore");
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200));

        f.trigger("ViewZoomOut");
        f.trigger("ViewZoomOut");
        QCOMPARE(f.state().ZoomPercent, 50);
        QCOMPARE(frame->size(), QSize(34, 26));
        f.trigger("ViewActualSize");
        QCOMPARE(f.state().ZoomPercent, 100);

        // Fit to Window: the whole image in the viewport, whole multiples above 100 %.
        f.trigger("ViewFitToWindow");
        const int percent = f.state().ZoomPercent;
        QCOMPARE(percent % 100, 0);
        QVERIFY(64 * percent / 100 <= f.state().ViewWidth);
        QVERIFY(48 * percent / 100 <= f.state().ViewHeight);
        QVERIFY(64 * (percent + 100) / 100 > f.state().ViewWidth || 48 * (percent + 100) / 100 > f.state().ViewHeight);
        QVERIFY(!f.ui().HScroll->isVisible());
        QVERIFY(!f.ui().VScroll->isVisible());
    }

    // Opening a picture grows the window until it shows the picture, within the screen.
    void windowGrowsToThePictureWithinTheScreen()
    {
        MainFixture f;
        const QSize before = f.main().size();
        const QString path = f.folder.filePath(QStringLiteral("wide.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(600, 300), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        QCoreApplication::processEvents();
        const QRect screen = f.main().screen()->availableGeometry();
        QVERIFY(f.main().width() >= before.width());
        QVERIFY(f.main().height() >= before.height());
        QVERIFY(f.main().width() <= screen.width());
        QVERIFY(f.main().height() <= screen.height());
        if (600 + 6 + 186 + 20 <= screen.width())
            QVERIFY2(f.state().ViewWidth >= 600, qPrintable(QString::number(f.state().ViewWidth)));

        // A picture taller than the screen: the window stops at the screen and the bar beside the
        // canvas scrolls it.
        const QString tall = f.folder.filePath(QStringLiteral("tall.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(200, 2000), tall, "png"));
        f.fileDialog.setNextFileName(tall);
        f.trigger("FileOpen");
        QCoreApplication::processEvents();
        QVERIFY(f.main().frameGeometry().height() <= screen.height() + 1);
        QScrollBar* bar = f.ui().VScroll;
        QVERIFY(bar->isVisible());
        // Beside the viewport, on its right, over its whole height.
        const QRect viewport = f.ui().PicGRMax->geometry();
        QCOMPARE(bar->x(), viewport.right() + 1);
        QCOMPARE(bar->y(), viewport.y());
        QCOMPARE(bar->height(), viewport.height());
        QCOMPARE(bar->maximum(), 2000 - f.state().ViewHeight);
    }

    // The colour rule drops a teal line the threshold and the dithers keep: the status line says so.
    void inkLostUnderTheColourRuleIsSaid_data()
    {
        QTest::addColumn<QString>("dots");
        QTest::addColumn<bool>("warned");
        QTest::newRow("colour rule") << "Rule" << true;
        QTest::newRow("threshold") << "Threshold:128" << false;
        QTest::newRow("Floyd-Steinberg") << "FloydSteinberg" << false;
        QTest::newRow("Atkinson") << "Atkinson" << false;
        QTest::newRow("ordered") << "Ordered" << false;
    }

    void inkLostUnderTheColourRuleIsSaid()
    {
        QFETCH(QString, dots);
        QFETCH(bool, warned);
        MainFixture f(MainFixture::Options{"Quellomandrite\r\nPictureDots=" + dots.toLatin1() + "\r\n"});
        const QString path = f.folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(TestPictures::write(tealLogo(), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        // The status text stays as Open leaves it; the note beside it speaks of the ink.
        QCOMPARE(f.main().statusText(), QStringLiteral("Lead the BitImag. (logo.png)"));
        QLabel* note = f.main().findChild<QLabel*>(QStringLiteral("StBarNote"));
        QCOMPARE(note->isVisible(), warned);
        const QString status = note->text();
        if (!warned) {
            QVERIFY(status.isEmpty());
            return;
        }
        // The teal strokes: 23 of 4 x 24 pixels; the black bar 180 x 14.
        const int teal = 23 * 4 * 24;
        const int percent = int(std::lround(100.0 * teal / (teal + 180 * 14)));
        QCOMPARE(status, QStringLiteral("Colour rule turns %1 % of the picture's ink white: see Set > Picture Dots, "
                                        "View > Show Dots.")
                             .arg(percent));
        // A new image has nothing to warn of.
        f.trigger("FileNew");
        QVERIFY(!note->isVisible());
    }

    void inkChangeOfThePureFunction()
    {
        // Yellow (light, 226 of 255) prints black under the colour rule: said as light colours gone black.
        QImage yellow(32, 32, QImage::Format_RGB32);
        yellow.fill(qRgb(255, 255, 0));
        const QSize frame(32, 32);
        const DotChoice rule{};
        const InkChange change = InkChangeOf(yellow, {0, 0}, frame, DotsOfPicture(yellow, {0, 0}, frame, rule), rule);
        QCOMPARE(change.ink, 32 * 32);
        QCOMPARE(change.added, 32 * 32);
        QCOMPARE(change.lost, 0);
        QCOMPARE(InkWarning(change, rule), QStringLiteral("Colour rule turns 100 % of the picture's light colours "
                                                          "black: see Set > Picture Dots, View > Show Dots."));
        // A grey ramp under a dither keeps its ink, block for block.
        QImage ramp(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x)
                ramp.setPixel(x, y, qRgb(x * 4, x * 4, x * 4));
        }
        for (const DotMethod method : {DotMethod::FloydSteinberg, DotMethod::Atkinson, DotMethod::Ordered}) {
            const DotChoice choice{method, 128};
            const InkChange dithered =
                InkChangeOf(ramp, {0, 0}, {64, 64}, DotsOfPicture(ramp, {0, 0}, {64, 64}, choice), choice);
            QVERIFY(!dithered.noticeable());
        }
        // A threshold of 20 drops the dark greys.
        const DotChoice low{DotMethod::Threshold, 20};
        const InkChange dropped = InkChangeOf(ramp, {0, 0}, {64, 64}, DotsOfPicture(ramp, {0, 0}, {64, 64}, low), low);
        QVERIFY(dropped.noticeable());
        QVERIFY(dropped.lostShare() > 0.3);
    }

    // The save dialog proposes the picture's name, shows its rules, and says why Save is grey.
    void saveDialogExplainsItself()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("Rosa logo 2024!.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(64, 48), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        QStringList seen;
        saveAs(f, [&seen](DlgSave* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
            auto* save = dialog->findChild<QPushButton*>(QStringLiteral("CmdSet"));
            auto* rules = dialog->findChild<QLabel*>(QStringLiteral("LblNameRules"));
            auto* reason = dialog->findChild<QLabel*>(QStringLiteral("LblNameReason"));
            seen << name->text() << rules->text() << QString::number(reason->isVisible());
            auto typed = [&](const QString& text) {
                name->selectAll();
                QTest::keyClicks(name, text);
                seen << text + QStringLiteral(" -> ") + QString::number(save->isEnabled()) + QStringLiteral(" ") +
                            (reason->isVisible() ? reason->text() : QString());
            };
            typed(QStringLiteral("Rosa logo 2024!"));
            typed(QStringLiteral("rosa.dat"));
            typed(QStringLiteral("RosaLogoSummer2024Edition"));
            typed(QStringLiteral("ROSA"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
        });
        QCOMPARE(seen.value(0), QStringLiteral("ROSALOGO2024"));
        QCOMPARE(seen.value(1), // a note, not the name of an input: no access key
                 QStringLiteral("1 to 16 characters: letters A to Z, digits 0 to 9, \"_\" and \"-\". The program adds "
                                "\".DAT\"."));
        QCOMPARE(seen.value(2), QStringLiteral("0"));
        QCOMPARE(seen.value(3), QStringLiteral("Rosa logo 2024! -> 0 A name cannot hold blanks, \"!\": only letters A "
                                               "to Z, digits, \"_\" and \"-\"."));
        QCOMPARE(seen.value(4), QStringLiteral("rosa.dat -> 0 Leave out \".dat\": the program adds \".DAT\" itself."));
        QCOMPARE(seen.value(5), QStringLiteral("RosaLogoSummer2024Edition -> 1 A name holds at most 16 characters: "
                                               "what went past them was not taken."));
        QCOMPARE(seen.value(6), QStringLiteral("ROSA -> 1 "));
    }

    // After a save, the status line names the next step.
    void saveSaysTheNextStep()
    {
        MainFixture f;
        const QString path = f.folder.filePath(QStringLiteral("rosa.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(64, 48), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        saveAs(f, [](DlgSave* dialog) {
            QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("TxtFileName")), Qt::Key_Return);
        });
        QCOMPARE(f.main().statusText(), QStringLiteral("BitImage data was saved to file (ROSA). Add puts it in the NV "
                                                       "list; Send Data writes the list into the printer."));
        QVERIFY(f.folder.exists(QStringLiteral("ROSA.DAT")));
        f.ui().CmdAddFile->click();
        f.trigger("FileSave");
        QCOMPARE(f.main().statusText(), QStringLiteral("BitImage data was saved to file (ROSA). It is in the NV list; "
                                                       "Send Data writes the list into the printer."));
    }

    // Each box is shown with the icon of its meaning; the texts and what was asked stay.
    void boxesShowTheIconOfTheirMeaning_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("shown");
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        QTest::newRow("Yes/No question") << yesNo << int(QMessageBox::Information)
                                         << QStringLiteral("NV BitImage Clear") << int(QMessageBox::Question);
        QTest::newRow("error notice") << int(QMessageBox::Ok) << int(QMessageBox::Information)
                                      << QStringLiteral("LAN ERROR!") << int(QMessageBox::Warning);
        QTest::newRow("plain notice") << int(QMessageBox::Ok) << int(QMessageBox::Information)
                                      << QStringLiteral("Printer Status") << int(QMessageBox::Information);
        QTest::newRow("critical stays") << int(QMessageBox::Ok) << int(QMessageBox::Critical)
                                        << QStringLiteral("Error!") << int(QMessageBox::Critical);
    }

    void boxesShowTheIconOfTheirMeaning()
    {
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(int, shown);
        MessageBoxFacade::Question q;
        q.buttons = QMessageBox::StandardButtons(buttons);
        q.icon = QMessageBox::Icon(icon);
        q.title = title;
        QCOMPARE(int(MessageBoxFacade::shownIcon(q)), shown);
    }

    // A real box is wide enough for its title.
    void boxIsWideEnoughForItsTitle()
    {
        MessageBoxFacade messages;
        const QString title = QStringLiteral("Printer Status of the printer on the counter");
        int width = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                width = box->width();
                box->done(QMessageBox::Ok);
            }
        });
        poll.start(10);
        messages.tell(nullptr, QStringLiteral("Paper: ok"), title, QMessageBox::Information);
        const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
        QVERIFY2(width >= metrics.horizontalAdvance(title) + MessageBoxFacade::TitleBarAllowance,
                 qPrintable(QString::number(width)));
    }

    // The version box and the package say the same version.
    void versionBoxAndPackageAgree()
    {
        QCOMPARE(DlgTitle::versionText(QM_VERSION_MAJOR, QM_VERSION_MINOR),
                 QStringLiteral("Version ") + QStringLiteral(QM_VERSION_TEXT));
    }

    // Help > Manual: the installed page, rendered.
    void manualPageRenders()
    {
        const QByteArray roff = ".TH QUELLOMANDRITE 1 \"\" \"Quellomandrite 1.05\" \"User Commands\"\n"
                                ".SH NAME\nquellomandrite \\- make bit images\n"
                                ".SH KEYS\n.TP\n.B Ctrl+O\nopens a picture & more.\n.PP\n"
                                ".BR quellomandrite\\-cli (1)\n";
        const QString html = ManualPage::toHtml(roff);
        QVERIFY(html.contains(QStringLiteral("<h1>QUELLOMANDRITE \u2014 Quellomandrite 1.05</h1>")));
        QVERIFY(html.contains(QStringLiteral("<h2>KEYS</h2>")));
        QVERIFY(html.contains(QStringLiteral("<dt><b>Ctrl+O</b></dt><dd>opens a picture &amp; more.")));
        QVERIFY(html.contains(QStringLiteral("<b>quellomandrite-cli</b>(1)")));
        QVERIFY(html.contains(QStringLiteral("quellomandrite - make bit images")));

        // The page the build makes (gzipped, as installed) is found beside the program's folder.
        QString built = QStringLiteral(QM_TEST_SOURCE_DIR) + QStringLiteral("/packaging/quellomandrite.1");
#ifdef QM_TEST_BUILT_MANUAL
        built.clear();
        for (const QString& place : ManualPage::places(QStringLiteral(QM_TEST_BUILD_DIR) + QStringLiteral("/bin"))) {
            if (!ManualPage::read(place).isEmpty()) {
                built = place;
                break;
            }
        }
        QVERIFY2(built.endsWith(QLatin1String(".gz")), "the built manual page");
#endif
        const QString page = ManualPage::toHtml(ManualPage::read(built));
        QVERIFY(page.contains(QStringLiteral("<h2>KEYS AND DESKTOP HABITS</h2>")));
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
