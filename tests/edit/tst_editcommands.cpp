#include "DialogDriver.h"
#include "EditTestSupport.h"

#include "app/UpDown.h"
#include "bitimage/BitImageCommands.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgBISiz.h"
#include "edit/DlgReduc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace EditTest;

namespace {

QList<QPoint> blackDots(const BitImage& dots)
{
    QList<QPoint> found;
    for (int y = 0; y < dots.height; ++y) {
        for (int x = 0; x < dots.width; ++x) {
            if (dots.dot(x, y))
                found << QPoint(x, y);
        }
    }
    return found;
}

BitImage allDots(int width, int height, bool black)
{
    BitImage dots(width, height);
    dots.columns.fill(black ? '\xff' : '\0');
    return dots;
}

// Status texts stay as the commands leave them: the layout step no longer reports the view size.
void quietLayout(MainFixture& f)
{
    if (f.state().ShowDisplaySize)
        f.trigger("ViewDisplaySize");
}

struct ReducScript
{
    int horizontal = 0;
    int vertical = 0;
    bool changeSize = true;
    bool cancel = false;
    bool enter = false; // Enter on the focused list instead of a click on Set
};

// Answers DlgReduc for Reduction or Expansion; what the dialog showed goes into seen.
void rescale(MainFixture& f, const char* item, const ReducScript& script, QStringList* seen = nullptr)
{
    WhenDialogOpens<DlgReduc> driver([script, seen](DlgReduc* dialog) {
        auto* horizontal = dialog->findChild<QComboBox*>(QStringLiteral("CboHReduct"));
        auto* vertical = dialog->findChild<QComboBox*>(QStringLiteral("CboVReduct"));
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("ChkChgSize"));
        if (seen) {
            QStringList items;
            for (int i = 0; i < horizontal->count(); ++i)
                items << horizontal->itemText(i);
            *seen << dialog->windowTitle() << items.join(QLatin1Char('|'))
                  << QString::number(horizontal->currentIndex()) + QString::number(vertical->currentIndex())
                  << (box->isChecked() ? "checked" : "unchecked")
                  << (dialog->focusWidget() == horizontal ? "focus on CboHReduct" : "focus elsewhere")
                  << dialog->findChild<QLabel*>(QStringLiteral("LblMessage"))->text()
                  << QString::number(dialog->width()) + "x" + QString::number(dialog->height())
                  << (horizontal->isEditable() ? "editable" : "fixed");
        }
        if (script.cancel) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
            return;
        }
        horizontal->setCurrentIndex(script.horizontal);
        vertical->setCurrentIndex(script.vertical);
        box->setChecked(script.changeSize);
        if (script.enter)
            QTest::keyClick(horizontal, Qt::Key_Return);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
    });
    choose(f, item);
    QVERIFY(driver.seen());
}

void expectFixed(MainFixture& f)
{
    QVERIFY(!f.action("SetBISize")->isEnabled());
    QVERIFY(!f.action("SetDefaultBISize")->isEnabled());
    QVERIFY(!f.action("FileOutput")->isEnabled());
    QVERIFY(!f.ui().CmdAddFile->isEnabled());
    QVERIFY(!f.ui().ScrUD->isEnabled());
    QVERIFY(!f.ui().ScrLR->isEnabled());
    QVERIFY(!f.main().canvasDraggable());
    QVERIFY(f.state().Edited);
    QVERIFY(!f.ui().PrBar->isVisible());
    QCOMPARE(f.main().cursor().shape(), Qt::ArrowCursor);
    QVERIFY(f.ui().MenuEdit->menuAction()->isEnabled());
}

// Every value the progress bar takes, with its maximum at the time, and whether the bar was shown
// and the window busy each time.
struct ProgressWatch
{
    explicit ProgressWatch(MainFixture& f)
    {
        QProgressBar* bar = f.ui().PrBar;
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, bar, &f](int value) {
            seen << QPoint(value, bar->maximum());
            alwaysBusy = alwaysBusy && bar->isVisible() && f.main().cursor().shape() == Qt::WaitCursor;
        });
    }

    QList<QPoint> seen; // value, maximum
    bool alwaysBusy = true;
};

bool turnsOffered(MainFixture& f)
{
    const bool ninety = f.action("Edit90turn")->isEnabled();
    if (ninety != f.action("Edit270turn")->isEnabled())
        qFatal("the two quarter turns disagree");
    return ninety;
}

} // namespace

class TestEditCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuCommands_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("dot");
        QTest::newRow("Reverse") << "EditReverse"
                                 << "Revese of Bit Image"
                                 << "REV" << QSize(32, 24) << QPoint();
        QTest::newRow("Horizontal") << "EditHturn"
                                    << "Horizontal turn of Bit Image"
                                    << "HTU" << QSize(32, 24) << QPoint(31, 0);
        QTest::newRow("Vertical") << "EditVturn"
                                  << "Vertical turn of Bit Image"
                                  << "VTU" << QSize(32, 24) << QPoint(0, 23);
        QTest::newRow("180") << "Edit180turn"
                             << "180 degree turn of Bit Image"
                             << "180" << QSize(32, 24) << QPoint(31, 23);
        QTest::newRow("90") << "Edit90turn"
                            << "90 degree turn of Bit Image"
                            << "270" << QSize(24, 32) << QPoint(0, 31);
        QTest::newRow("270") << "Edit270turn"
                             << "90 degree turn of Bit Image"
                             << "090" << QSize(24, 32) << QPoint(23, 0);
    }

    // A 32 x 24 image whose only black dot is (0, 0), through each item of the Edit menu.
    void menuCommands()
    {
        QFETCH(QString, item);
        QFETCH(QString, status);
        QFETCH(QString, code);
        QFETCH(QSize, size);
        QFETCH(QPoint, dot);
        MainFixture f;
        quietLayout(f);
        BitImage dots(32, 24);
        dots.setDot(0, 0, true);
        load(f, dots);
        QVERIFY(f.ui().CmdAddFile->isEnabled());
        choose(f, item.toLatin1().constData());

        const AppState& s = f.state();
        QCOMPARE(f.main().statusText(), status);
        QCOMPARE(QSize(s.ImgWidth, s.ImgHeight), size);
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" %1 x %2").arg(size.width()).arg(size.height()));
        QCOMPARE(f.ui().PicSelBI->size(), size + QSize(2, 2));
        QCOMPARE(s.Undo.UndoCount, 1);
        QCOMPARE(newestCode(f), code);
        QVERIFY(f.action("EditRestore")->isEnabled());
        QVERIFY(s.Edited);
        QVERIFY(!f.ui().CmdAddFile->isEnabled());
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QVERIFY(!f.ui().PrBar->isVisible());
        QCOMPARE(f.main().cursor().shape(), Qt::ArrowCursor);
        if (code == "REV") {
            // Everything else stays as it was; every dot is the other colour.
            QVERIFY(f.action("EditReverse")->isChecked());
            QVERIFY(f.action("SetBISize")->isEnabled());
            QVERIFY(f.ui().ScrUD->isEnabled());
            QVERIFY(f.main().canvasDraggable());
            QCOMPARE(blackDots(frameDots(f)).size(), 32 * 24 - 1);
            QVERIFY(!frameDots(f).dot(0, 0));
        } else {
            expectFixed(f);
            QCOMPARE(blackDots(frameDots(f)), QList<QPoint>{dot});
        }
    }

    void turnOf256By192()
    {
        MainFixture f;
        const BitImage dots = randomDots(256, 192, 5);
        load(f, dots);
        choose(f, "Edit90turn");
        QCOMPARE(f.state().ImgWidth, 192);
        QCOMPARE(f.state().ImgHeight, 256);
        QCOMPARE(f.ui().PicSelBI->size(), QSize(194, 258));
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 192 x 256"));
        QCOMPARE(newestCode(f), QStringLiteral("270"));
        // The old top-right column is the new top row, read from the right.
        const BitImage turned = frameDots(f);
        for (int x = 0; x < 192; ++x)
            QCOMPARE(turned.dot(x, 0), dots.dot(255, x));

        choose(f, "Edit270turn");
        QCOMPARE(frameDots(f), dots);
        QCOMPARE(f.ui().PicSelBI->size(), QSize(258, 194));
        // Outside the image the canvas is blank now.
        QCOMPARE(f.state().PicGRArea.colorAtFrame({-1, -1}), 0xFFFFFF);
    }

    void busyFlipShowsHourglassAndProgress()
    {
        MainFixture f;
        load(f, randomDots(256, 192, 9));
        ProgressWatch watch(f);
        choose(f, "EditHturn");
        QList<QPoint> expected;
        for (int x = 1; x < 128; ++x) // from 0, which the bar already showed
            expected << QPoint(x, 128);
        QCOMPARE(watch.seen, expected);
        QVERIFY(watch.alwaysBusy);
        QVERIFY(!f.ui().PrBar->isVisible());
        QCOMPARE(f.main().cursor().shape(), Qt::ArrowCursor);
    }

    void busyReductionShowsHourglassAndProgress()
    {
        MainFixture f;
        load(f, randomDots(256, 192, 10));
        ProgressWatch watch(f);
        rescale(f, "EditReduction", {1, 1});
        // Columns 1 to 255 of 256, back to 0, then rows 1 to 191 of 192.
        QList<QPoint> expected;
        for (int i = 1; i < 256; ++i)
            expected << QPoint(i, 256);
        expected << QPoint(0, 256);
        for (int y = 1; y < 192; ++y)
            expected << QPoint(y, 192);
        QCOMPARE(watch.seen, expected);
        QVERIFY(watch.alwaysBusy);
        QCOMPARE(f.state().ImgWidth, 224);
        QCOMPARE(f.state().ImgHeight, 168);
        expectFixed(f);
    }

    void reverseMarkTurnsOverAndSurvivesNew()
    {
        MainFixture f;
        load(f, randomDots(32, 24, 1));
        choose(f, "EditReverse");
        QVERIFY(f.action("EditReverse")->isChecked());
        f.messages.setNextAnswer(QMessageBox::Yes);
        f.trigger("FileNew");
        QVERIFY(f.action("EditReverse")->isChecked());
        load(f, randomDots(32, 24, 1));
        choose(f, "EditReverse");
        QVERIFY(!f.action("EditReverse")->isChecked());
    }

    void twoReversesGiveBackEveryPixel()
    {
        MainFixture f;
        load(f, randomDots(64, 48, 2));
        // Colours the operator's picture might have had, inside and outside the frame.
        f.state().PicGRArea.setColorAt({3, 3}, qRgb(0x12, 0x80, 0xEE));
        f.state().PicGRArea.setColorAt({-100, 500}, qRgb(0x7F, 0x80, 0x81));
        const QImage before = f.state().PicGRArea.image().copy();
        choose(f, "EditReverse");
        choose(f, "EditReverse");
        QCOMPARE(f.state().PicGRArea.image(), before);
        QCOMPARE(f.state().Undo.UndoCount, 2);
    }

    void quarterTurnsFollowTheSize_data()
    {
        QTest::addColumn<QSize>("configured");
        QTest::addColumn<QSize>("loaded");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("afterLoad");
        QTest::newRow("832 x 832, then 832 x 2000") << QSize(832, 832) << QSize(832, 2000) << true << false;
        QTest::newRow("256 x 1000, then 256 x 832") << QSize(256, 1000) << QSize(256, 832) << false << true;
    }

    void quarterTurnsFollowTheSize()
    {
        QFETCH(QSize, configured);
        QFETCH(QSize, loaded);
        QFETCH(bool, atStart);
        QFETCH(bool, afterLoad);
        MainFixture f(MainFixture::Options{QStringLiteral("Quellomandrite\r\nBIWidth=%1\r\nBIHeight=%2\r\n")
                                               .arg(configured.width())
                                               .arg(configured.height())
                                               .toLatin1()});
        QCOMPARE(turnsOffered(f), atStart);
        load(f, BitImage(loaded.width(), loaded.height()));
        QCOMPARE(turnsOffered(f), afterLoad);
        f.trigger("SetDefaultBISize");
        QVERIFY(turnsOffered(f));
    }

    // A turn entry restored after an expansion made the image too tall: the turn is refused.
    void quarterTurnNeverRunsOnATallImage()
    {
        MainFixture f;
        quietLayout(f);
        load(f, randomDots(832, 400, 4));
        choose(f, "Edit90turn");
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(400, 832));
        QVERIFY(turnsOffered(f));
        rescale(f, "EditExpand", {0, 5});
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(400, 2000));
        QVERIFY(!turnsOffered(f));
        QCOMPARE(f.state().Undo.UndoCount, 1);

        const BitImage tall = frameDots(f);
        const QString status = f.main().statusText();
        QVERIFY(!f.main().editCommands().turn90());
        QVERIFY(!f.main().editCommands().turn270());
        QCOMPARE(f.main().statusText(), status);
        QCOMPARE(f.state().Undo.UndoCount, 1);

        choose(f, "EditRestore");
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(400, 2000));
        QCOMPARE(frameDots(f), tall);
        QCOMPARE(f.main().statusText(), status);
        QCOMPARE(f.state().Undo.UndoCount, 0);
        QVERIFY(!f.action("EditRestore")->isEnabled());

        // A reduction brings the height back within a width: the turns are offered again.
        rescale(f, "EditReduction", {0, 4});
        QCOMPARE(f.state().ImgHeight, 1000);
        QVERIFY(!turnsOffered(f));
        rescale(f, "EditReduction", {0, 4});
        QCOMPARE(f.state().ImgHeight, 504);
        QVERIFY(turnsOffered(f));
    }

    void elevenStepsTenRestores()
    {
        MainFixture f;
        quietLayout(f);
        load(f, randomDots(32, 24, 6));
        const char* const steps[] = {"EditReverse", "EditHturn",   "Edit90turn",  "EditVturn",
                                     "Edit180turn", "Edit270turn", "EditReverse", "Edit90turn",
                                     "EditHturn",   "EditVturn",   "Edit270turn"};
        choose(f, steps[0]);
        const BitImage afterFirst = frameDots(f);
        for (int i = 1; i < 11; ++i)
            choose(f, steps[i]);
        QCOMPARE(f.state().Undo.UndoCount, 10);
        QCOMPARE(f.state().Undo.UndoHistory[0].left(3), QStringLiteral("HTU"));

        for (int i = 0; i < 10; ++i) {
            QVERIFY(f.action("EditRestore")->isEnabled());
            choose(f, "EditRestore");
            QCOMPARE(f.state().Undo.UndoCount, 9 - i);
        }
        QVERIFY(!f.action("EditRestore")->isEnabled());
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(32, 24));
        QCOMPARE(frameDots(f), afterFirst);
        QVERIFY(f.action("EditReverse")->isChecked());
    }

    void reverseThenHorizontalRestoredTwice()
    {
        MainFixture f;
        const BitImage dots = randomDots(64, 32, 8);
        load(f, dots);
        choose(f, "EditReverse");
        choose(f, "EditHturn");
        choose(f, "EditRestore");
        QCOMPARE(f.main().statusText(), QStringLiteral("Horizontal turn of Bit Image"));
        QCOMPARE(newestCode(f), QStringLiteral("REV"));
        choose(f, "EditRestore");
        QCOMPARE(f.main().statusText(), QStringLiteral("Revese of Bit Image"));
        QCOMPARE(frameDots(f), dots);
        QVERIFY(!f.action("EditReverse")->isChecked());
        QCOMPARE(f.state().Undo.UndoCount, 0);
        QVERIFY(!f.action("EditRestore")->isEnabled());
    }

    // The turns keep only what the frame showed; taking back the move then shifts it.
    void dragThenTurnRestoredInReverseOrder()
    {
        MainFixture f;
        const BitImage dots = randomDots(256, 192, 12);
        load(f, dots);
        PlacementCommands& placement = f.main().editCommands().placement();
        QVERIFY(placement.startDrag(QPointF(50, 40), Qt::LeftButton));
        placement.drop(QPointF(80, 30));
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-170, -210));
        choose(f, "Edit90turn");
        choose(f, "EditRestore");
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(256, 192));
        QCOMPARE(newestCode(f), QStringLiteral("DSP"));
        choose(f, "EditRestore");
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200));
        const BitImage shown = frameDots(f);
        for (int y = 0; y < 192; ++y) {
            for (int x = 0; x < 256; ++x) {
                const bool kept = x <= 225 && y >= 10;
                QCOMPARE(shown.dot(x, y), kept && dots.dot(x, y));
            }
        }
        QVERIFY(!f.action("EditRestore")->isEnabled());
    }

    void restoreAfterReductionWorksOnTheReducedImage()
    {
        MainFixture f;
        const BitImage dots = randomDots(64, 32, 13);
        load(f, dots);
        choose(f, "EditHturn");
        rescale(f, "EditReduction", {4, 0});
        QCOMPARE(f.state().ImgWidth, 32);
        QCOMPARE(f.state().Undo.UndoCount, 1);
        QVERIFY(f.action("EditRestore")->isEnabled());
        choose(f, "EditRestore");
        // Kept columns 0, 2, ... of the mirrored image, mirrored again: old column 2x + 1.
        const BitImage shown = frameDots(f);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x)
                QCOMPARE(shown.dot(x, y), dots.dot(2 * x + 1, y));
        }
    }

    void reductionDialog()
    {
        MainFixture f;
        load(f, randomDots(32, 24, 3));
        QStringList seen;
        rescale(f, "EditReduction", {.cancel = true}, &seen);
        QCOMPARE(seen, QStringList({"Reduction of Bit Image", " 100.0%|  87.5%|  75.0%|  62.5%|  50.0%", "00",
                                    "checked", "focus on CboHReduct",
                                    "Before setting, Bit Image data recommends saving in the file because this "
                                    "software does not return to the previous data.",
                                    "286x233", "fixed"}));
        QCOMPARE(f.main().statusText(), QStringLiteral("Cancel of Reduction set"));
        QVERIFY(!f.state().Edited);

        seen.clear();
        rescale(f, "EditExpand", {.cancel = true}, &seen);
        QCOMPARE(seen.value(0), QStringLiteral("Expand of Bit Image"));
        QCOMPARE(seen.value(1), QStringLiteral(" 100.0%| 112.5%| 125.0%| 150.0%| 200.0%| 250.0%| 300.0%| 400.0%"));
    }

    void bothAtHundredIsACancel_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("reduction") << "EditReduction";
        QTest::newRow("expansion") << "EditExpand";
    }

    void bothAtHundredIsACancel()
    {
        QFETCH(QString, item);
        MainFixture f;
        const BitImage dots = randomDots(32, 24, 3);
        load(f, dots);
        rescale(f, item.toLatin1().constData(), {0, 0});
        QCOMPARE(f.main().statusText(), QStringLiteral("Cancel of Reduction set"));
        QVERIFY(f.state().DialogCancelled);
        QVERIFY(!f.state().Edited);
        QCOMPARE(frameDots(f), dots);
        QVERIFY(f.action("SetBISize")->isEnabled());
        QVERIFY(f.main().canvasDraggable());
    }

    void reductionThroughTheMenu()
    {
        MainFixture f;
        quietLayout(f);
        load(f, allDots(256, 192, true));
        f.main().PushUndo(QStringLiteral("DSP"));
        // Enter on the focused list is Set.
        rescale(f, "EditReduction", {.horizontal = 1, .enter = true});
        QCOMPARE(f.main().statusText(), QStringLiteral("Percentage :    87.5%(W) x  100.0%(H)"));
        QCOMPARE(f.state().DialogResult, QStringLiteral("101"));
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(224, 192));
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 224 x 192"));
        QCOMPARE(f.ui().PicSelBI->size(), QSize(226, 194));
        QCOMPARE(blackDots(frameDots(f)).size(), 224 * 192); // no fill visible
        expectFixed(f);
        QCOMPARE(f.state().Undo.UndoCount, 1);
        QCOMPARE(newestCode(f), QStringLiteral("DSP"));
        QVERIFY(f.action("EditReduction")->isEnabled());
    }

    void reductionFillFollowsTheReverseMark()
    {
        MainFixture f;
        load(f, allDots(200, 192, true));
        choose(f, "EditReverse"); // all white now, and the mark is on
        rescale(f, "EditReduction", {1, 0});
        QCOMPARE(f.state().ImgWidth, 176);
        const BitImage shown = frameDots(f);
        QCOMPARE(blackDots(shown).size(), 192);
        for (int y = 0; y < 192; ++y)
            QVERIFY(shown.dot(175, y));
    }

    void reductionKeepingTheSize()
    {
        MainFixture f;
        quietLayout(f);
        load(f, allDots(64, 48, true));
        choose(f, "EditReverse");
        choose(f, "EditReverse"); // black again, the mark off
        choose(f, "EditReverse"); // white, the mark on: the freed area would be black
        rescale(f, "EditReduction", {4, 4, false});
        QCOMPARE(f.main().statusText(), QStringLiteral("Percentage :    50.0%(W) x   50.0%(H)"));
        QCOMPARE(f.state().DialogResult, QStringLiteral("440"));
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), QSize(64, 48));
        // Kept 32 x 24, a multiple of 8: no strip in the fill colour, white around.
        QVERIFY(blackDots(frameDots(f)).isEmpty());
        expectFixed(f);
    }

    void expansionThroughTheMenu_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<bool>("changeSize");
        QTest::addColumn<QSize>("expanded");
        QTest::newRow("256 at 112.5 %") << QSize(256, 24) << 1 << 0 << true << QSize(288, 24);
        QTest::newRow("200 at 112.5 %") << QSize(200, 24) << 1 << 0 << true << QSize(232, 24);
        QTest::newRow("832 at 400 %") << QSize(832, 24) << 7 << 0 << true << QSize(832, 24);
        QTest::newRow("1000 high at 250 %") << QSize(24, 1000) << 0 << 5 << true << QSize(24, 2000);
        QTest::newRow("keeping the size") << QSize(64, 48) << 4 << 4 << false << QSize(64, 48);
    }

    void expansionThroughTheMenu()
    {
        QFETCH(QSize, size);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(bool, changeSize);
        QFETCH(QSize, expanded);
        MainFixture f;
        const BitImage dots = randomDots(size.width(), size.height(), 21);
        load(f, dots);
        rescale(f, "EditExpand", {horizontal, vertical, changeSize});
        QCOMPARE(QSize(f.state().ImgWidth, f.state().ImgHeight), expanded);
        QCOMPARE(f.ui().PicSelBI->size(), expanded + QSize(2, 2));
        QCOMPARE(f.state().Undo.UndoCount, 0);
        expectFixed(f);
        if (!changeSize) {
            // The top-left quarter, every dot twice across and down.
            const BitImage shown = frameDots(f);
            for (int y = 0; y < 48; ++y) {
                for (int x = 0; x < 64; ++x)
                    QCOMPARE(shown.dot(x, y), dots.dot(x / 2, y / 2));
            }
        }
    }

    void expansionWritesColumnNFromBeyondTheOldImage()
    {
        // A 64-dot-wide file shrunk to 40: its columns 40 to 63 stay on the canvas, right of the
        // image. At 125 % the 40 columns become 50, and column 50, one past them, is written from
        // column 40 (black here); the frame, rounded to 56, shows it. Columns 51 to 55 are not written.
        MainFixture f;
        BitImage dots(64, 24);
        for (int y = 0; y < 24; ++y)
            dots.setDot(40, y, true);
        load(f, dots);
        WhenDialogOpens<DlgBISiz> size([](DlgBISiz* d) {
            d->findChild<QComboBox*>(QStringLiteral("CboBIWidth"))->setCurrentIndex(2);  // 40
            d->findChild<QComboBox*>(QStringLiteral("CboBIHeight"))->setCurrentIndex(0); // 24
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
        });
        f.trigger("SetBISize");
        QVERIFY(size.seen());
        QCOMPARE(f.state().ImgWidth, 40);

        rescale(f, "EditExpand", {2, 0, true});
        QCOMPARE(f.state().ImgWidth, 56);
        const BitImage shown = frameDots(f);
        for (int x = 0; x < 56; ++x) {
            for (int y = 0; y < 24; ++y)
                QVERIFY2(shown.dot(x, y) == (x == 50), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
        }
    }

    // Any sequence of edits, moves, steps and restores keeps the sizes valid and the items true
    // to them; the sanitizer build watches every write.
    void anySequenceKeepsTheLimits()
    {
        MainFixture f;
        QRandomGenerator random(2026);
        const int widths[] = {24, 32, 200, 256, 832};
        const int heights[] = {24, 192, 832, 840, 2000};
        auto checkLimits = [&](int step) {
            const AppState& s = f.state();
            const QString where = QStringLiteral("step %1").arg(step);
            QVERIFY2(BitImageLimits::validWidth(s.ImgWidth), qPrintable(where));
            QVERIFY2(BitImageLimits::validHeight(s.ImgHeight), qPrintable(where));
            QVERIFY2(f.ui().PicSelBI->size() == QSize(s.ImgWidth + 2, s.ImgHeight + 2), qPrintable(where));
            QVERIFY2(turnsOffered(f) == (s.ImgWidth <= 832 && s.ImgHeight <= 832), qPrintable(where));
            QVERIFY2(s.PicGRArea.image().size() == QSize(1200, 2200), qPrintable(where));
            QVERIFY2(s.Undo.UndoCount <= 10, qPrintable(where));
            QVERIFY2(f.action("EditRestore")->isEnabled() == (s.Undo.UndoCount > 0), qPrintable(where));
        };
        const char* const items[] = {"EditReverse", "EditHturn",   "EditVturn",  "Edit180turn",
                                     "Edit90turn",  "Edit270turn", "EditRestore"};
        for (int step = 0; step < 160; ++step) {
            const int what = random.bounded(100);
            if (what < 8) {
                f.messages.setNextAnswer(QMessageBox::Yes);
                load(f, randomDots(widths[random.bounded(5)], heights[random.bounded(5)], quint32(step)));
            } else if (what < 50) {
                QAction* action = f.action(items[random.bounded(7)]);
                if (action->isEnabled())
                    action->trigger();
            } else if (what < 62) {
                if (f.action("EditReduction")->isEnabled())
                    rescale(f, "EditReduction",
                            {int(random.bounded(5)), int(random.bounded(5)), random.bounded(2) == 0});
            } else if (what < 74) {
                if (f.action("EditExpand")->isEnabled())
                    rescale(f, "EditExpand", {int(random.bounded(8)), int(random.bounded(8)), random.bounded(2) == 0});
            } else if (what < 86) {
                UpDown* control = random.bounded(2) ? f.ui().ScrUD : f.ui().ScrLR;
                if (control->isEnabled()) {
                    for (int i = random.bounded(40); i > 0; --i)
                        control->step(int(random.bounded(2)));
                }
            } else if (what < 96) {
                PlacementCommands& placement = f.main().editCommands().placement();
                const QPointF grab(random.bounded(-3000, 3000), random.bounded(-3000, 3000));
                if (placement.startDrag(grab, Qt::LeftButton))
                    placement.drop(QPointF(random.bounded(-5000, 5000), random.bounded(-5000, 5000)));
            } else if (f.action("SetDefaultBISize")->isEnabled()) {
                f.trigger("SetDefaultBISize");
            }
            checkLimits(step);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
