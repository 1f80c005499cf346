/*
 * Tests how the main window moves the loaded picture's canvas within its 256 x 192 frame, by
 * left-button drags, by the ScrUD and ScrLR step arrows, and by the step size chosen in DlgScrol.
 * Each test builds a MainFixture and loads a random picture that can be moved. It then acts
 * through simulated mouse input, the controls' step() or valueChanged, or PlacementCommands
 * directly. Afterwards it checks CanvasOffset, the canvas position, the status text, the undo list
 * and whether Send Data and Add are enabled. Points are written in frame coordinates and converted
 * by onCanvas with the offset current at call time, so a point must be converted after any earlier
 * move.
 */
#include "DialogDriver.h"
#include "EditTestSupport.h"

#include "app/UpDown.h"
#include "bitimage/CanvasView.h"
#include "edit/DlgScrol.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace EditTest;

namespace {

// A loaded 256 x 192 image that may be moved, with Send Data and Add offered.
void loadMovable(MainFixture& f, const BitImage& dots = randomDots(256, 192, 1))
{
    // The checks after the load stop a test early if the picture cannot be dragged or Send Data
    // and Add are not both enabled, so later checks on those controls start from a known state.
    f.ui().LstNVBI->addItem(QStringLiteral("OTHER.DAT"));
    load(f, dots);
    QVERIFY(f.main().canvasDraggable());
    QVERIFY(f.action("FileOutput")->isEnabled());
    QVERIFY(f.ui().CmdAddFile->isEnabled());
}

// The canvas view's own position of a frame position.
QPoint onCanvas(MainFixture& f, QPoint frame)
{
    // With the offset (-200, -200) that a load leaves, frame point (50, 40) is canvas point (250,
    // 240).
    return frame - f.state().PicGRArea.CanvasOffset;
}

// Presses, moves through the midpoint and then the end point, and releases, so the view gets two
// move events between press and release; the offset stays put while dragged, so every point
// converts with the same offset.
void dragInFrame(MainFixture& f, QPoint from, QPoint to)
{
    CanvasView* canvas = f.ui().PicGRArea;
    QTest::mousePress(canvas, Qt::LeftButton, {}, onCanvas(f, from));
    QTest::mouseMove(canvas, onCanvas(f, (from + to) / 2));
    QTest::mouseMove(canvas, onCanvas(f, to));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, onCanvas(f, to));
}

// Finds the control's arrow button by object name ("Up", "Down", "Left" or "Right") and clicks it;
// the QVERIFY2 message names any arrow not found.
void clickArrow(UpDown* control, const char* arrow)
{
    auto* button = control->findChild<QToolButton*>(QLatin1String(arrow));
    QVERIFY2(button, arrow);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Chooses the entry of step in DlgScrol and presses Set, or Cancel when step is 0.
void chooseScrollValue(MainFixture& f, int step, QStringList* seen = nullptr)
{
    // Runs when the SetScrValue action opens DlgScrol; when seen is given it records the title,
    // entry count, first and 32nd entries, current text and editability for scrollValueDialog to
    // compare.
    WhenDialogOpens<DlgScrol> driver([step, seen](DlgScrol* dialog) {
        auto* values = dialog->findChild<QComboBox*>(QStringLiteral("CboScrValue"));
        if (seen) {
            *seen << dialog->windowTitle() << QString::number(values->count()) << values->itemText(0)
                  << values->itemText(31) << values->currentText() << (values->isEditable() ? "editable" : "fixed");
        }
        if (step == 0) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
            return;
        }
        // Entries are step sizes counted from 1, so step 32 is index 31.
        values->setCurrentIndex(step - 1);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
    });
    f.trigger("SetScrValue");
    // Fails if the action never opened the dialog.
    QVERIFY(driver.seen());
}

} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A grab at frame (50, 40) dropped at (80, 30) moves by (30, -10), so (-200, -200) becomes
    // (-170, -210).
    void dragMovesTheCanvas()
    {
        MainFixture f;
        const BitImage dots = randomDots(256, 192, 2);
        loadMovable(f, dots);
        CanvasView* canvas = f.ui().PicGRArea;
        QTest::mousePress(canvas, Qt::LeftButton, {}, onCanvas(f, {50, 40}));
        QCOMPARE(f.main().statusText(), QStringLiteral("Drag point:  X= 50 , Y= 40"));
        QCOMPARE(canvas->cursor().shape(), Qt::ClosedHandCursor);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200)); // it stays while dragged
        QTest::mouseMove(canvas, onCanvas(f, {65, 35}));
        QTest::mouseMove(canvas, onCanvas(f, {80, 30}));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, onCanvas(f, {80, 30}));

        const AppState& s = f.state();
        QCOMPARE(s.PicGRArea.CanvasOffset, QPoint(-170, -210));
        QCOMPARE(canvas->pos(), QPoint(-170, -210));
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(s.Undo.UndoCount, 1);
        // The newest undo entry holds the offset from before the drop.
        QCOMPARE(s.Undo.newest(), QStringLiteral("DSP    0    0 -200 -200"));
        QVERIFY(s.Edited);
        // A drop leaves Send Data and Add as they were.
        QVERIFY(f.action("FileOutput")->isEnabled());
        QVERIFY(f.ui().CmdAddFile->isEnabled());
        // The frame shows the picture 30 dots further right and 10 dots higher.
        const BitImage shown = frameDots(f);
        // Only rows below 182 (192 - 10) and columns from 30 (256 - 30 left) are still covered by
        // the moved picture.
        for (int y = 0; y < 182; ++y) {
            for (int x = 30; x < 256; ++x)
                QCOMPARE(shown.dot(x, y), dots.dot(x - 30, y + 10));
        }

        // Drawing coordinates left of the origin read with a minus sign.
        QTest::mousePress(canvas, Qt::LeftButton, {}, onCanvas(f, {10, 50}));
        // The drawing coordinate is the frame point less the canvas's shift from (-200, -200): 10
        // - 30 = -20 and 50 - (-10) = 60.
        QCOMPARE(f.main().statusText(), QStringLiteral("Drag point:  X=-20 , Y= 60"));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, onCanvas(f, {10, 50}));
        // A press and release at one spot still counts as a move and adds an undo entry.
        QCOMPARE(s.Undo.UndoCount, 2);

        // Two restores undo both entries, newest first, back to the loaded offset, after which
        // Restore is disabled.
        choose(f, "EditRestore");
        choose(f, "EditRestore");
        QCOMPARE(s.PicGRArea.CanvasOffset, QPoint(-200, -200));
        QCOMPARE(canvas->pos(), QPoint(-200, -200));
        QCOMPARE(f.ui().PicSelBI->pos(), QPoint(0, 0));
        QVERIFY(!f.action("EditRestore")->isEnabled());
    }

    // Each offset is -200 plus the drop less the grab, with both points rounded to whole dots
    // first, then held within -1800 to 1800 per axis; first row: -200 - 2300 = -2500, held at
    // -1800; third row: x = -200 + (-1590 - 10) = -1800 exactly, y = -200 + 10 = -190.
    void dropsAreHeldWithinLimits_data()
    {
        QTest::addColumn<QPointF>("grab");
        QTest::addColumn<QPointF>("drop");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("to -2500") << QPointF(0, 0) << QPointF(-2300, -2300) << QPoint(-1800, -1800);
        QTest::newRow("to 1850") << QPointF(0, 0) << QPointF(2050, 2050) << QPoint(1800, 1800);
        QTest::newRow("to -1800 exactly") << QPointF(10, 10) << QPointF(-1590, 20) << QPoint(-1800, -190);
        // Rounding half to even turns 0.5 into 0, 1.5 into 2, 2.5 into 2 and -1.5 into -2: row
        // four moves (2, 2), and row five moves (2, -4), giving (-198, -204).
        QTest::newRow("halves to even") << QPointF(0.5, 1.5) << QPointF(2.5, 3.5) << QPoint(-198, -198);
        // Rounding half up, or away from zero, or cutting, gives (-199, ...) or (..., -205) here.
        QTest::newRow("halves that tell even from up") << QPointF(0.5, 2.5) << QPointF(1.5, -1.5) << QPoint(-198, -204);
    }

    // Calls PlacementCommands directly so fractional points reach it; startDrag must accept the
    // left button before drop is called.
    void dropsAreHeldWithinLimits()
    {
        QFETCH(QPointF, grab);
        QFETCH(QPointF, drop);
        QFETCH(QPoint, offset);
        MainFixture f;
        loadMovable(f);
        PlacementCommands& placement = f.main().editCommands().placement();
        QVERIFY(placement.startDrag(grab, Qt::LeftButton));
        placement.drop(drop);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, offset);
        QCOMPARE(f.state().Undo.UndoCount, 1);
    }

    // Twenty Down clicks of 32 take y from -200 to 440, and sixty more step(1) calls reach 2360,
    // past the 1800 a drop allows. After these 80 moves the undo count reads 10, and the newest
    // entry is the offset before the last step, 2360 - 32 = 2328.
    void stepsAreNotHeld()
    {
        MainFixture f;
        loadMovable(f);
        chooseScrollValue(f, 32);
        for (int i = 0; i < 20; ++i)
            clickArrow(f.ui().ScrUD, "Down");
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, 440));
        QCOMPARE(f.main().statusText(), QStringLiteral("Scroll to low side. ( 32step)"));
        for (int i = 0; i < 60; ++i)
            f.ui().ScrUD->step(1);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, 2360));
        QCOMPARE(f.ui().PicGRArea->pos(), QPoint(-200, 2360));
        QCOMPARE(f.state().Undo.UndoCount, 10);
        QCOMPARE(f.state().Undo.newest(), QStringLiteral("DSP    0    0 -200 2328"));

        // A later drop holds what it works out, wherever the canvas stood.
        PlacementCommands& placement = f.main().editCommands().placement();
        QVERIFY(placement.startDrag(QPointF(5, 5), Qt::LeftButton));
        placement.drop(QPointF(5, 5));
        // The zero move is worked out from the current y of 2360 and held at 1800; x at -200 is
        // already within the limits.
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, 1800));
    }

    // With the default step size of 4, Up and Left subtract 4 from the offset, and Down and Right
    // add 4.
    void stepDirections_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("up") << "ScrUD"
                            << "Up"
                            << "Scroll to up side. ( 4step)" << QPoint(-200, -204);
        QTest::newRow("down") << "ScrUD"
                              << "Down"
                              << "Scroll to low side. ( 4step)" << QPoint(-200, -196);
        QTest::newRow("left") << "ScrLR"
                              << "Left"
                              << "Scroll to left side. ( 4step)" << QPoint(-204, -200);
        QTest::newRow("right") << "ScrLR"
                               << "Right"
                               << "Scroll to right side. ( 4step)" << QPoint(-196, -200);
    }

    // Each arrow moves the canvas its way; a step also takes Send Data and Add away.
    void stepDirections()
    {
        QFETCH(QString, control);
        QFETCH(QString, arrow);
        QFETCH(QString, status);
        QFETCH(QPoint, offset);
        MainFixture f;
        loadMovable(f);
        // The arrow name goes in as a Latin-1 string for the object-name lookup.
        clickArrow(control == "ScrUD" ? f.ui().ScrUD : f.ui().ScrLR, arrow.toLatin1().constData());
        QCOMPARE(f.main().statusText(), status);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, offset);
        // The undo entry records the offset before the step, the loaded (-200, -200).
        QCOMPARE(f.state().Undo.newest(), QStringLiteral("DSP    0    0 -200 -200"));
        QVERIFY(f.state().Edited);
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QVERIFY(!f.ui().CmdAddFile->isEnabled());
    }

    // Emitting valueChanged directly shows how a control's value picks a move: on ScrLR, 0 moves
    // right by 4, from -200 to -196.
    void stepValuesAsTheControlsReport()
    {
        MainFixture f;
        loadMovable(f);
        f.main().StatusText(QStringLiteral("before"));
        Q_EMIT f.ui().ScrLR->valueChanged(0);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-196, -200));
        // Any other value moves nothing and shows nothing, but still counts as a move.
        f.main().StatusText(QStringLiteral("before"));
        // 2 is neither 0 nor 1.
        Q_EMIT f.ui().ScrUD->valueChanged(2);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-196, -200));
        QCOMPARE(f.main().statusText(), QStringLiteral("before"));
        // One entry for the move by 0 and one for the value 2, which moved nothing.
        QCOMPARE(f.state().Undo.UndoCount, 2);
    }

    // ScrLR step(1) moves left and ScrUD step(0) moves up, each by 4, giving (-204, -204); each
    // Restore undoes the latest move, the up step first.
    void restoringAMovePutsItBack()
    {
        MainFixture f;
        loadMovable(f);
        f.ui().ScrLR->step(1);
        f.ui().ScrUD->step(0);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-204, -204));
        choose(f, "EditRestore");
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-204, -200));
        choose(f, "EditRestore");
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200));
        QCOMPARE(f.ui().PicGRArea->pos(), QPoint(-200, -200));
        QVERIFY(f.state().Edited); // Restore leaves it as it was
    }

    // An 832 x 2000 picture is larger than the frame, so both scroll bars show, and PicSelBI sits
    // at the negated scroll values.
    void restoringAMoveWhileScrollBarsShow()
    {
        MainFixture f;
        loadMovable(f, randomDots(832, 2000, 4));
        QVERIFY(f.ui().HScroll->isVisible());
        QVERIFY(f.ui().VScroll->isVisible());
        f.ui().HScroll->setValue(100);
        f.ui().VScroll->setValue(300);
        QCOMPARE(f.ui().PicSelBI->pos(), QPoint(-100, -300));
        f.ui().ScrLR->step(1);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-204, -200));
        f.ui().HScroll->setValue(50);
        f.ui().VScroll->setValue(120);

        choose(f, "EditRestore");
        // The canvas goes back; the frame follows the scroll bars, not the place recorded with the move.
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200));
        QCOMPARE(f.ui().PicSelBI->pos(), QPoint(-50, -120));
        QCOMPARE(f.ui().HScroll->value(), 50);
        QCOMPARE(f.ui().VScroll->value(), 120);
    }

    // A right-button drag, and any drag once EditHturn has fixed the picture, leaves status,
    // offset and undo count unchanged; the one extra undo entry comes from the turn itself.
    void rightButtonOrFixedCanvasDoesNothing()
    {
        MainFixture f;
        loadMovable(f);
        f.main().StatusText(QStringLiteral("before"));
        dragInFrame(f, {50, 40}, {80, 30});
        QCOMPARE(f.state().Undo.UndoCount, 1);
        f.main().StatusText(QStringLiteral("before"));

        CanvasView* canvas = f.ui().PicGRArea;
        const QPoint offset = f.state().PicGRArea.CanvasOffset;
        QTest::mousePress(canvas, Qt::RightButton, {}, onCanvas(f, {50, 40}));
        QTest::mouseMove(canvas, onCanvas(f, {90, 60}));
        QTest::mouseRelease(canvas, Qt::RightButton, {}, onCanvas(f, {90, 60}));
        QCOMPARE(f.main().statusText(), QStringLiteral("before"));
        QCOMPARE(f.state().PicGRArea.CanvasOffset, offset);
        QCOMPARE(f.state().Undo.UndoCount, 1);

        choose(f, "EditHturn"); // fixes the picture
        f.main().StatusText(QStringLiteral("before"));
        dragInFrame(f, {50, 40}, {80, 30});
        QCOMPARE(f.main().statusText(), QStringLiteral("before"));
        QCOMPARE(f.state().PicGRArea.CanvasOffset, offset);
        QCOMPARE(f.state().Undo.UndoCount, 2);
        // startDrag refuses a fixed picture, so no drop can follow.
        QVERIFY(!f.main().editCommands().placement().startDrag(QPointF(1, 1), Qt::LeftButton));
    }

    // Ten steps right of 30 take x from -200 to 100, so the canvas covers frame columns from 100
    // only. Moving the pointer onto uncovered column 50 ends the drag: dragging() turns false and
    // the cursor goes back to an open hand. The release at (220, 60) then moves nothing and adds
    // no undo entry.
    void dragOntoAnUncoveredPartPutsTheCanvasBack()
    {
        MainFixture f;
        loadMovable(f);
        chooseScrollValue(f, 30);
        for (int i = 0; i < 10; ++i)
            f.ui().ScrLR->step(0); // right by 300: frame columns 0 to 99 are not covered
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(100, -200));
        const int undo = f.state().Undo.UndoCount;

        CanvasView* canvas = f.ui().PicGRArea;
        QTest::mousePress(canvas, Qt::LeftButton, {}, onCanvas(f, {200, 50}));
        QTest::mouseMove(canvas, onCanvas(f, {150, 50}));
        QVERIFY(f.main().editCommands().placement().dragging());
        QTest::mouseMove(canvas, onCanvas(f, {50, 50}));
        QVERIFY(!f.main().editCommands().placement().dragging());
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        QTest::mouseMove(canvas, onCanvas(f, {220, 60}));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, onCanvas(f, {220, 60}));
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(100, -200));
        QCOMPARE(f.state().Undo.UndoCount, undo);
    }

    // A drop at x 300, beyond the frame's right edge, leaves offset, undo count and Edited as
    // loaded.
    void dropOutsideTheFrameMovesNothing()
    {
        MainFixture f;
        loadMovable(f);
        dragInFrame(f, {50, 40}, {300, 40}); // right of the 256-dot frame
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200));
        QCOMPARE(f.state().Undo.UndoCount, 0);
        QVERIFY(!f.state().Edited);
    }

    // The dialog lists 32 fixed entries, 1 to 32, right-aligned to three characters, and opens on
    // the current value: 4 at first, 32 once set. Cancel keeps the value and says so in the
    // status.
    void scrollValueDialog()
    {
        MainFixture f;
        QStringList seen;
        chooseScrollValue(f, 32, &seen);
        QCOMPARE(seen, QStringList({"Set of Scroll Value", "32", "  1", " 32", "  4", "fixed"}));
        QCOMPARE(f.state().ScrollValue, 32);
        QCOMPARE(f.main().statusText(), QStringLiteral("Scroll value was set to  32."));

        seen.clear();
        chooseScrollValue(f, 0, &seen);
        QCOMPARE(seen.value(4), QStringLiteral(" 32"));
        QCOMPARE(f.main().statusText(), QStringLiteral("Cancel of Scroll value set."));
        QCOMPARE(f.state().ScrollValue, 32);
        QCOMPARE(DlgScrol::entryText(7), QStringLiteral("  7"));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because this Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
