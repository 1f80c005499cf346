#include "DialogDriver.h"
#include "MainFixture.h"

#include "app/UpDown.h"
#include "bitimage/BitImageCommands.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgBISiz.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

bool allWhite(const AppState& s)
{
    const BitImage dots = [&s] {
        Canvas copy = s.PicGRArea;
        copy.alignOriginToOffset();
        return copy.readDots(s.ImgWidth, s.ImgHeight);
    }();
    return dots.columns.count('\0') == dots.columns.size();
}

// Chooses entries of the size dialog and presses Set, or presses Cancel when an index is -1.
void chooseSize(MainFixture& f, int widthIndex, int heightIndex, QStringList* seen = nullptr)
{
    WhenDialogOpens<DlgBISiz> driver([=](DlgBISiz* dialog) {
        auto* width = dialog->findChild<QComboBox*>(QStringLiteral("CboBIWidth"));
        auto* height = dialog->findChild<QComboBox*>(QStringLiteral("CboBIHeight"));
        if (seen) {
            *seen << dialog->windowTitle() << QString::number(width->currentIndex())
                  << QString::number(height->currentIndex()) << QString::number(width->count())
                  << QString::number(height->count()) << width->itemText(0) << height->itemText(height->count() - 1)
                  << (width->isEditable() || height->isEditable() ? "editable" : "fixed");
        }
        if (widthIndex < 0) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
            return;
        }
        width->setCurrentIndex(widthIndex);
        height->setCurrentIndex(heightIndex);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
    });
    f.trigger("SetBISize");
    QVERIFY(driver.seen());
}

} // namespace

class TestBitImageCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newWithoutEditsAsksNothing()
    {
        MainFixture f({"Quellomandrite\r\nBIWidth=104\r\nBIHeight=56\r\n"});
        f.state().PicGRArea.setColorAt({1, 1}, qRgb(0, 0, 0));
        f.state().DatFileName = QStringLiteral("OLD");
        f.main().PushUndo(QStringLiteral("REV"));
        f.trigger("FileNew");
        QVERIFY(f.messages.asked().isEmpty());
        QCOMPARE(f.main().statusText(), QStringLiteral("New file Set"));
        QCOMPARE(f.state().ImgWidth, 104);
        QCOMPARE(f.state().ImgHeight, 56);
        QCOMPARE(f.ui().PicSelBI->size(), QSize(106, 58));
        QVERIFY(allWhite(f.state()));
        QVERIFY(f.state().DatFileName.isEmpty());
        QVERIFY(f.state().PictureFileName.isEmpty());
        QVERIFY(!f.action("FileSave")->isEnabled());
        QVERIFY(!f.action("FileSaveNew")->isEnabled());
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QVERIFY(!f.action("EditRestore")->isEnabled());
        QVERIFY(!f.ui().MenuEdit->menuAction()->isEnabled());
        QVERIFY(!f.ui().ScrUD->isEnabled());
        QVERIFY(!f.ui().ScrLR->isEnabled());
        QVERIFY(!f.main().canvasDraggable());
        QCOMPARE(f.state().PicGRArea.CanvasOffset, QPoint(-200, -200));
    }

    void newWithEditsAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps everything") << int(QMessageBox::No);
        QTest::newRow("Yes clears") << int(QMessageBox::Yes);
    }

    void newWithEditsAsks()
    {
        QFETCH(int, answer);
        MainFixture f;
        chooseSize(f, 10, 5); // 104 x 64, and Edited
        f.state().PicGRArea.setColorAt({2, 2}, qRgb(0, 0, 0));
        f.state().AppSettings.BIWidth = 256; // what New would go back to
        f.state().AppSettings.BIHeight = 192;
        f.main().StatusText(QStringLiteral("before"));

        f.messages.setNextAnswer(QMessageBox::StandardButton(answer));
        f.trigger("FileNew");
        QCOMPARE(f.messages.asked().size(), 1);
        const auto& q = f.messages.asked().constFirst();
        QCOMPARE(q.text, QStringLiteral("The Bit image is edited. Is it cleared?"));
        QCOMPARE(q.title, QStringLiteral("New file"));
        QCOMPARE(q.icon, QMessageBox::Question);
        QCOMPARE(q.defaultButton, QMessageBox::No);
        if (answer == QMessageBox::No) {
            QVERIFY(f.state().Edited);
            QCOMPARE(f.state().ImgWidth, 104);
            QCOMPARE(f.state().ImgHeight, 64);
            QCOMPARE(f.state().PicGRArea.colorAt({2, 2}), 0);
            QCOMPARE(f.main().statusText(), QStringLiteral("before"));
            QVERIFY(!f.ui().FileList->isEnabled());
        } else {
            QVERIFY(!f.state().Edited);
            QCOMPARE(f.state().ImgWidth, 256);
            QCOMPARE(f.state().PicGRArea.colorAt({2, 2}), 0xFFFFFF);
            QVERIFY(f.ui().FileList->isEnabled());
        }
    }

    void sizeDialogPreselectsTheCurrentSize()
    {
        MainFixture f;
        QStringList seen;
        chooseSize(f, -1, -1, &seen);
        QCOMPARE(seen, QStringList({"Set of Bit Image size", "29", "21", "102", "248", "  24", "2000", "fixed"}));
        QCOMPARE(DlgBISiz::entryText(24), QStringLiteral("  24"));
        QCOMPARE(DlgBISiz::entryText(832), QStringLiteral(" 832"));
    }

    void sizeDialogCancelChangesNothing()
    {
        MainFixture f;
        chooseSize(f, -1, -1);
        QCOMPARE(f.main().statusText(), QStringLiteral("Cancel of BI size "));
        QCOMPARE(f.state().ImgWidth, 256);
        QCOMPARE(f.state().ImgHeight, 192);
        QVERIFY(!f.state().Edited);
        QVERIFY(f.ui().FileList->isEnabled());
        QVERIFY(f.state().DialogCancelled);
    }

    void sizeDialogSetAppliesTheSize()
    {
        MainFixture f;
        chooseSize(f, 101, 247);
        QCOMPARE(f.state().ImgWidth, 832);
        QCOMPARE(f.state().ImgHeight, 2000);
        QCOMPARE(f.state().AppSettings.BIWidth, 832);
        QCOMPARE(f.state().AppSettings.BIHeight, 2000);
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 832 x 2000"));
        QCOMPARE(f.ui().PicSelBI->size(), QSize(834, 2002));
        QVERIFY(f.state().Edited);
        QVERIFY(!f.ui().FileList->isEnabled());
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QVERIFY(!f.ui().CmdAddFile->isEnabled());
        QVERIFY(!f.state().DialogCancelled);
    }

    void quarterTurnsNeedAHeightThatIsAWidth_data()
    {
        QTest::addColumn<int>("heightIndex");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("832") << (832 / 8 - 3) << true;
        QTest::newRow("840") << (840 / 8 - 3) << false;
        QTest::newRow("24") << 0 << true;
    }

    void quarterTurnsNeedAHeightThatIsAWidth()
    {
        QFETCH(int, heightIndex);
        QFETCH(bool, enabled);
        MainFixture f;
        chooseSize(f, 0, heightIndex);
        QCOMPARE(f.action("Edit90turn")->isEnabled(), enabled);
        QCOMPARE(f.action("Edit270turn")->isEnabled(), enabled);
        QVERIFY(f.action("Edit180turn")->isEnabled());
    }

    void sizeChangesCropAndExtendWithoutErasing()
    {
        MainFixture f;
        Canvas& canvas = f.state().PicGRArea;
        canvas.setColorAt({250, 100}, qRgb(0, 0, 0));
        chooseSize(f, (240 / 8) - 3, 21); // 240 wide: the dot is beyond the edge
        QCOMPARE(f.state().ImgWidth, 240);
        QCOMPARE(canvas.colorAt({250, 100}), 0);
        chooseSize(f, (512 / 8) - 3, 21); // wider than before: white beyond the old edge
        canvas.alignOriginToOffset();
        const BitImage dots = canvas.readDots(512, 192);
        QVERIFY(dots.dot(250, 100));
        QVERIFY(!dots.dot(400, 100));
    }

    void standardSizeIs256By128()
    {
        MainFixture f({"Quellomandrite\r\nBIWidth=104\r\nBIHeight=56\r\n"});
        f.state().PicGRArea.setColorAt({5, 5}, qRgb(0, 0, 0));
        f.main().StatusText(QStringLiteral("before"));
        f.trigger("SetDefaultBISize");
        QCOMPARE(f.state().ImgWidth, 256);
        QCOMPARE(f.state().ImgHeight, 128);
        QCOMPARE(f.state().AppSettings.BIWidth, 256);
        QCOMPARE(f.state().AppSettings.BIHeight, 128);
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 256 x 128"));
        QCOMPARE(f.ui().PicSelBI->size(), QSize(258, 130));
        QVERIFY(f.state().Edited);
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QCOMPARE(f.state().PicGRArea.colorAt({5, 5}), 0);
        QVERIFY(f.main().statusText().startsWith(u'(')); // only the layout step's size, no text of its own
    }

    void printSizeMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("normal") << 0 << "Set to Normal Size";
        QTest::newRow("double width") << 1 << "Set to double Width size";
        QTest::newRow("double height") << 2 << "Set to double Height size";
        QTest::newRow("quadruple") << 3 << "Set to Quadruple size";
    }

    void printSizeMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        MainFixture f;
        f.trigger("SetBIMode3");
        const QByteArray name = "SetBIMode" + QByteArray::number(mode);
        f.trigger(name.constData());
        QCOMPARE(f.state().PrintSizeMode, mode);
        QCOMPARE(f.main().statusText(), text);
        for (int i = 0; i < 4; ++i) {
            const QByteArray other = "SetBIMode" + QByteArray::number(i);
            QCOMPARE(f.action(other.constData())->isChecked(), i == mode);
        }
    }

    void undoHistoryKeepsTenAndFollowsRestore()
    {
        MainFixture f;
        QVERIFY(!f.action("EditRestore")->isEnabled());
        f.main().PushUndo(QStringLiteral("DSP"));
        QVERIFY(f.action("EditRestore")->isEnabled());
        QCOMPARE(f.state().Undo.UndoHistory[0], QStringLiteral("DSP    0    0 -200 -200"));
        for (int i = 1; i < 11; ++i) {
            f.state().PicGRArea.CanvasOffset = {-200 + i, -200};
            f.main().PushUndo(QStringLiteral("REV"));
        }
        QCOMPARE(f.state().Undo.UndoCount, 10);
        QCOMPARE(f.state().Undo.UndoHistory[0], QStringLiteral("REV    0    0 -199 -200"));
        QCOMPARE(f.state().Undo.UndoHistory[9], QStringLiteral("REV    0    0 -190 -200"));
        f.trigger("FileNew");
        QCOMPARE(f.state().Undo.UndoCount, 0);
        QVERIFY(!f.action("EditRestore")->isEnabled());
    }

    void undoEntryRecordsTheScrolledFrame()
    {
        MainFixture f;
        f.state().ImgWidth = 832;
        f.state().ImgHeight = 2000;
        f.main().setFrameSize();
        f.main().showSize();
        f.ui().HScroll->setValue(12);
        f.ui().VScroll->setValue(300);
        f.main().PushUndo(QStringLiteral("180"));
        QCOMPARE(f.state().Undo.newest(), QStringLiteral("180  -12 -300 -200 -200"));
    }
};

QTEST_MAIN(TestBitImageCommands)
#include "tst_bitimagecommands.moc"
