#include "DialogDriver.h"
#include "FileSizeLimit.h"
#include "MainFixture.h"
#include "TestPictures.h"

#include "app/UpDown.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BitImageFileCommands.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgSave.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// What the status line says after "saved" while the file is not in the NV list.
const QString NextStep = QStringLiteral(" Add puts it in the NV list; Send Data writes the list into the printer.");

// A bit image with a black diagonal and a black first column.
BitImage sample(int width, int height)
{
    BitImage dots(width, height);
    for (int i = 0; i < std::min(width, height); ++i)
        dots.setDot(i, i, true);
    for (int y = 0; y < height; ++y)
        dots.setDot(0, y, true);
    return dots;
}

void putFile(MainFixture& f, const QString& name, const BitImage& dots)
{
    f.folder.write(name, BitImageFileText(dots, QDate(2026, 12, 1)));
    f.main().refreshFileList();
}

BitImage canvasDots(MainFixture& f)
{
    Canvas copy = f.state().PicGRArea;
    copy.alignOriginToOffset();
    return copy.readDots(f.state().ImgWidth, f.state().ImgHeight);
}

void clickEntry(MainFixture& f, const QString& name)
{
    QListWidget* list = f.ui().FileList;
    const auto items = list->findItems(name, Qt::MatchFixedString);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.constFirst()).center());
}

QString selectedEntry(const MainFixture& f)
{
    const auto items = f.ui().FileList->selectedItems();
    return items.isEmpty() ? QString() : items.constFirst()->text();
}

// Fills in DlgSave as a keyboard user would: type the name, then Enter.
struct SaveDialogScript
{
    QString name;
    bool bmp = false;
    bool cancel = false;
};

void saveAs(MainFixture& f, const SaveDialogScript& script)
{
    WhenDialogOpens<DlgSave> driver([script](DlgSave* dialog) {
        if (script.cancel) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        if (script.bmp)
            dialog->findChild<QCheckBox*>(QStringLiteral("ChkBMPSet"))->setChecked(true);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
        // The dialog's own focus widget: the application's follows only once the window system activates it.
        QCOMPARE(dialog->focusWidget(), edit);
        QTest::keyClicks(edit, script.name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    f.trigger("FileSaveNew");
    QVERIFY(driver.seen());
}

// Save as back onto the file the canvas shows, answering Yes to "Overwrite the File?": either with
// the name the dialog proposes and Enter, or with a double click on the file's entry.
void saveAsOnto(MainFixture& f, const QString& entry, bool byDoubleClick)
{
    f.messages.setNextAnswer(QMessageBox::Yes);
    WhenDialogOpens<DlgSave> driver([entry, byDoubleClick](DlgSave* d) {
        if (byDoubleClick) {
            auto* list = d->findChild<QListWidget*>(QStringLiteral("FileList"));
            const auto items = list->findItems(entry, Qt::MatchExactly);
            if (!items.isEmpty()) {
                const QPoint at = list->visualItemRect(items.constFirst()).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            }
        } else {
            QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("TxtFileName")), Qt::Key_Return);
        }
        if (d->isVisible()) // nothing was saved: close, so that the test fails instead of waiting
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
    });
    f.trigger("FileSaveNew");
    QVERIFY(driver.seen());
}

QStringList datFiles(const MainFixture& f)
{
    return f.folder.files().filter(
        QRegularExpression(QStringLiteral("\\.dat$"), QRegularExpression::CaseInsensitiveOption));
}

// The column lines of a bit image file as they stand in it.
QList<QByteArray> columnLines(const MainFixture& f, const QString& entry)
{
    return f.folder.read(entry).split('\n').mid(2);
}

} // namespace

class TestBitImageFileCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileListShowsDatFilesWhateverTheirCase()
    {
        MainFixture f;
        f.folder.write(QStringLiteral("A.DAT"), "x");
        f.folder.write(QStringLiteral("b.dat"), "x");
        f.folder.write(QStringLiteral("C.Dat"), "x");
        f.folder.write(QStringLiteral("D.BMP"), "x");
        f.folder.write(QStringLiteral("E.DAT.txt"), "x");
        f.main().refreshFileList();
        QStringList names;
        for (int row = 0; row < f.ui().FileList->count(); ++row)
            names << f.ui().FileList->item(row)->text();
        QCOMPARE(names, QStringList({"A.DAT", "b.dat", "C.Dat"}));
    }

    void loadShowsTheFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("as written") << "LOGO.DAT";
        QTest::newRow("lower case") << "logo.dat";
        QTest::newRow("mixed case") << "Logo.dAt";
    }

    void loadShowsTheFile()
    {
        QFETCH(QString, fileName);
        MainFixture f;
        const BitImage dots = sample(104, 56);
        putFile(f, fileName, dots);
        f.main().PushUndo(QStringLiteral("DSP"));
        f.clock.sleeps.clear();
        clickEntry(f, fileName);

        const AppState& s = f.state();
        QCOMPARE(s.DatFileName, QStringLiteral("LOGO"));
        QCOMPARE(s.ImgWidth, 104);
        QCOMPARE(s.ImgHeight, 56);
        QCOMPARE(s.AppSettings.BIWidth, 104);
        QCOMPARE(s.AppSettings.BIHeight, 56);
        QCOMPARE(canvasDots(f), dots);
        QCOMPARE(s.ColumnHex[0], QStringLiteral("FFFFFFFFFFFFFF"));
        QCOMPARE(s.ColumnHex[1], QStringLiteral("40000000000000"));
        QVERIFY(s.ColumnHex[104].isEmpty());
        QVERIFY(!s.Edited);
        QCOMPARE(s.Undo.UndoCount, 0);
        QCOMPARE(f.main().statusText(), QStringLiteral("View of BitImage file : LOGO"));
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 104 x 56"));
        QCOMPARE(f.ui().PicGRArea->toolTip(), QStringLiteral("LOGO"));
        QVERIFY(f.clock.sleeps.contains(200));
        QVERIFY(!f.ui().PrBar->isVisible());
        QVERIFY(f.action("FileSave")->isEnabled());
        QVERIFY(f.action("FileSaveNew")->isEnabled());
        QVERIFY(!f.action("FileOutput")->isEnabled()); // nothing registered yet
        QVERIFY(!f.action("EditRestore")->isEnabled());
        QVERIFY(f.ui().CmdAddFile->isEnabled());
        QVERIFY(f.ui().ScrUD->isEnabled());
        QVERIFY(f.ui().MenuEdit->menuAction()->isEnabled());
        QVERIFY(f.action("SetBISize")->isEnabled());
        QVERIFY(f.main().canvasDraggable());
        QVERIFY(!f.ui().PicGRArea->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void saveWritesBackIntoTheLoadedFile_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("datFileName");
        QTest::addColumn<bool>("proposedNameSaves"); // the name DlgSave proposes keeps its Save button enabled
        QTest::newRow("brackets") << "logo[1].dat"
                                  << "LOGO[1]" << false;
        QTest::newRow("brackets as a pattern would read them") << "[ab]c.dat"
                                                               << "[AB]C" << false;
        QTest::newRow("asterisk") << "logo*.dat"
                                  << "LOGO*" << false;
        QTest::newRow("question mark") << "logo?.DAT"
                                       << "LOGO?" << false;
        QTest::newRow("sharp s, longer in upper case") << QString::fromUtf8("straße.dat") << "STRASSE" << true;
        QTest::newRow("ligature, longer in upper case") << QString::fromUtf8("\uFB01le.Dat") << "FILE" << true;
        QTest::newRow("longer than 16") << "a_very_long_logo_name.dat"
                                        << "A_VERY_LONG_LOGO_NAME" << true;
        QTest::newRow("blanks and a non-ASCII letter")
            << QString::fromUtf8("my logo é.dat") << QString::fromUtf8("MY LOGO É") << false;
        QTest::newRow("blank at the end") << "logo .dat"
                                          << "LOGO " << true;
        QTest::newRow("blank at the start") << " logo.dat"
                                            << " LOGO" << true;
        QTest::newRow("all at once") << QString::fromUtf8("Größe [2] des Firmenlogos*.dat")
                                     << QString::fromUtf8("GRÖSSE [2] DES FIRMENLOGOS*") << false;
    }

    void saveWritesBackIntoTheLoadedFile()
    {
        QFETCH(QString, entry);
        QFETCH(QString, datFileName);
        QFETCH(bool, proposedNameSaves);
        MainFixture f;
        putFile(f, entry, sample(24, 24));
        clickEntry(f, entry);
        QCOMPARE(f.state().DatFileName, datFileName);

        // Column 9 of the sample holds the diagonal's dot in row 9; each save adds one dot.
        f.state().PicGRArea.setColorAt({9, 1}, qRgb(0, 0, 0));
        f.state().Edited = true;
        f.trigger("FileSave");
        QCOMPARE(datFiles(f), QStringList{entry});
        QCOMPARE(columnLines(f, entry).value(9), QByteArray("404000\r"));
        QCOMPARE(selectedEntry(f), entry);
        QCOMPARE(f.state().DatFileName, datFileName);
        QCOMPARE(f.main().statusText(),
                 QStringLiteral("BitImage data was saved to file (") + datFileName + ")." + NextStep);

        f.state().PicGRArea.setColorAt({10, 2}, qRgb(0, 0, 0));
        saveAsOnto(f, entry, true);
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constLast().text, QStringLiteral("Overwrite the File?"));
        QCOMPARE(datFiles(f), QStringList{entry});
        QCOMPARE(columnLines(f, entry).value(10), QByteArray("202000\r"));
        QCOMPARE(selectedEntry(f), entry);

        if (proposedNameSaves) {
            f.state().PicGRArea.setColorAt({11, 3}, qRgb(0, 0, 0));
            saveAsOnto(f, entry, false);
            QCOMPARE(f.messages.asked().size(), 2);
            QCOMPARE(datFiles(f), QStringList{entry});
            QCOMPARE(columnLines(f, entry).value(11), QByteArray("101000\r"));
            QCOMPARE(selectedEntry(f), entry);
        }
        const QList<QByteArray> lines = columnLines(f, entry);
        QCOMPARE(lines.size(), 25); // 24 column lines and the empty rest after the last line end
        QCOMPARE(lines.value(0), QByteArray("FFFFFF\r"));
        QCOMPARE(lines.value(9), QByteArray("404000\r"));
        QCOMPARE(lines.value(10), QByteArray("202000\r"));
        QCOMPARE(lines.value(11), QByteArray(proposedNameSaves ? "101000\r" : "001000\r"));
        QCOMPARE(lines.value(23), QByteArray("000001\r"));
    }

    void saveKeepsToTheEntryAmongLookAlikes()
    {
        // Three files whose names all read STRASSE.DAT upper-cased.
        MainFixture f;
        const QString sharp = QString::fromUtf8("straße.dat");
        const QStringList lookAlikes{"STRASSE.DAT", "strasse.dat"};
        for (const QString& name : lookAlikes + QStringList{sharp})
            putFile(f, name, sample(24, 24));
        const QByteArray untouched = f.folder.read(sharp);

        clickEntry(f, sharp);
        f.state().PicGRArea.setColorAt({9, 1}, qRgb(0, 0, 0));
        f.trigger("FileSave");
        QCOMPARE(columnLines(f, sharp).value(9), QByteArray("404000\r"));
        for (const QString& name : lookAlikes)
            QCOMPARE(f.folder.read(name), untouched);
        QCOMPARE(selectedEntry(f), sharp);

        f.state().PicGRArea.setColorAt({10, 2}, qRgb(0, 0, 0));
        saveAsOnto(f, QStringLiteral("strasse.dat"), true);
        QCOMPARE(columnLines(f, QStringLiteral("strasse.dat")).value(10), QByteArray("202000\r"));
        QCOMPARE(columnLines(f, sharp).value(10), QByteArray("002000\r"));
        QCOMPARE(f.folder.read(QStringLiteral("STRASSE.DAT")), untouched);
        QCOMPARE(selectedEntry(f), QStringLiteral("strasse.dat"));
        QCOMPARE(datFiles(f).size(), 3);
    }

    void lowerCaseHexIsKeptAsRead()
    {
        MainFixture f;
        QByteArray text = BitImageFileText(sample(24, 24), QDate(2026, 12, 1));
        text.replace("FFFFFF", "ffffff");
        f.folder.write(QStringLiteral("LOW.DAT"), text);
        f.main().refreshFileList();
        clickEntry(f, QStringLiteral("LOW.DAT"));
        QCOMPARE(f.state().ColumnHex[0], QStringLiteral("ffffff"));
        QCOMPARE(canvasDots(f), sample(24, 24));
    }

    void registeredFileCannotBeMovedOrEdited()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO.DAT"), sample(24, 24));
        f.ui().LstNVBI->addItem(QStringLiteral(" logo "));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        QVERIFY(!f.ui().ScrUD->isEnabled());
        QVERIFY(!f.ui().ScrLR->isEnabled());
        QVERIFY(!f.action("SetBISize")->isEnabled());
        QVERIFY(!f.action("SetDefaultBISize")->isEnabled());
        QVERIFY(!f.ui().MenuEdit->menuAction()->isEnabled());
        QVERIFY(!f.main().canvasDraggable());
        QVERIFY(f.action("FileOutput")->isEnabled()); // the list holds an entry
    }

    void refusedFilesLeaveAnEmptyImage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QByteArray good = BitImageFileText(sample(24, 24), QDate(2026, 12, 1));
        const QString notOurs =
            QStringLiteral("This is not a bit image file: its first line is not a Quellomandrite header.");
        QTest::newRow("99 bytes") << good.left(99)
                                  << QStringLiteral("The file has 99 bytes; a bit image file has 100 to 420000.");
        QTest::newRow("empty") << QByteArray()
                               << QStringLiteral("The file has 0 bytes; a bit image file has 100 to 420000.");
        QTest::newRow("not ours") << QByteArray(good).replace("Quellomandrite", "Somethingelse!") << notOurs;
        QTest::newRow("one column short")
            << good.left(good.size() - 8) << QStringLiteral("The file has 23 column lines; this image needs 24.");
        QTest::newRow("420000 bytes of garbage") << QByteArray(420000, '\x93') << notOurs;
        QTest::newRow("420001 bytes") << good + QByteArray(420001 - good.size(), 'x')
                                      << QStringLiteral(
                                             "The file has 420001 bytes; a bit image file has 100 to 420000.");
        QTest::newRow("NUL bytes only") << QByteArray(5000, '\0') << notOurs;
    }

    void refusedFilesLeaveAnEmptyImage()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        MainFixture f({"Quellomandrite\r\nBIWidth=104\r\nBIHeight=56\r\n"});
        f.folder.write(QStringLiteral("BAD.DAT"), content);
        f.main().refreshFileList();
        clickEntry(f, QStringLiteral("BAD.DAT"));

        QCOMPARE(f.main().statusText(), QStringLiteral("Selected file was failed to open."));
        QCOMPARE(f.messages.asked().size(), 1);
        const auto& box = f.messages.asked().constFirst();
        // The text the operator knows, then the file and what is wrong with it.
        QCOMPARE(box.text, QStringLiteral("It was failed to open the file.\n\nBAD.DAT: ") + reason);
        QCOMPARE(box.title, QStringLiteral("File Error!"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(f.state().ImgWidth, 104);
        QCOMPARE(f.state().ImgHeight, 56);
        QVERIFY(f.state().DatFileName.isEmpty());
        QCOMPARE(canvasDots(f), BitImage(104, 56));
        QVERIFY(selectedEntry(f).isEmpty());
        QVERIFY(!f.ui().PrBar->isVisible());
        QVERIFY(!f.ui().PicGRArea->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(f.folder.read(QStringLiteral("BAD.DAT")), content); // nothing is lost
    }

    void selectingWhileEditedAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps the edits") << int(QMessageBox::No);
        QTest::newRow("Yes loads") << int(QMessageBox::Yes);
    }

    void selectingWhileEditedAsksFirst()
    {
        QFETCH(int, answer);
        MainFixture f;
        putFile(f, QStringLiteral("A.DAT"), sample(24, 24));
        putFile(f, QStringLiteral("B.DAT"), sample(32, 48));
        clickEntry(f, QStringLiteral("A.DAT"));
        f.state().PicGRArea.setColorAt({20, 2}, qRgb(0, 0, 0));
        f.state().Edited = true;

        f.messages.setNextAnswer(QMessageBox::StandardButton(answer));
        clickEntry(f, QStringLiteral("B.DAT"));
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("The Bit image is edited. Is it cleared?"));
        QCOMPARE(f.messages.asked().constFirst().title, QStringLiteral("New file"));
        if (answer == QMessageBox::No) {
            QCOMPARE(selectedEntry(f), QStringLiteral("A.DAT"));
            QCOMPARE(f.state().DatFileName, QStringLiteral("A"));
            QVERIFY(f.state().Edited);
            QCOMPARE(f.state().PicGRArea.colorAt({20, 2}), 0);
        } else {
            QCOMPARE(selectedEntry(f), QStringLiteral("B.DAT"));
            QCOMPARE(f.state().DatFileName, QStringLiteral("B"));
            QCOMPARE(f.state().ImgWidth, 32);
            QVERIFY(!f.state().Edited);
        }
    }

    // A file that cannot be read is refused before the question: the edited image stays as it was.
    void unreadableFileOverAnEditedImageKeepsIt()
    {
        MainFixture f;
        putFile(f, QStringLiteral("A.DAT"), sample(24, 24));
        const QByteArray good = BitImageFileText(sample(32, 48), QDate(2026, 12, 1));
        f.folder.write(QStringLiteral("CUT.DAT"), good.left(good.size() - 8));
        f.main().refreshFileList();
        clickEntry(f, QStringLiteral("A.DAT"));
        f.state().PicGRArea.setColorAt({20, 2}, qRgb(0, 0, 0));
        f.state().Edited = true;

        clickEntry(f, QStringLiteral("CUT.DAT"));
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text,
                 QStringLiteral("It was failed to open the file.\n\nCUT.DAT: Line 34 has 6 characters; a column line "
                                "of this image has 12."));
        QCOMPARE(f.main().statusText(), QStringLiteral("Selected file was failed to open."));
        QCOMPARE(selectedEntry(f), QStringLiteral("A.DAT"));
        QCOMPARE(f.state().DatFileName, QStringLiteral("A"));
        QVERIFY(f.state().Edited);
        QCOMPARE(f.state().ImgWidth, 24);
        QCOMPARE(f.state().PicGRArea.colorAt({20, 2}), 0);
    }

    void refusedSelectionAfterNewLeavesTheListEmpty()
    {
        MainFixture f;
        putFile(f, QStringLiteral("A.DAT"), sample(24, 24));
        putFile(f, QStringLiteral("B.DAT"), sample(32, 48));
        clickEntry(f, QStringLiteral("A.DAT"));
        f.trigger("FileNew");
        f.trigger("SetDefaultBISize"); // Edited, and the list stays enabled
        f.messages.setNextAnswer(QMessageBox::No);
        clickEntry(f, QStringLiteral("B.DAT"));
        QVERIFY(selectedEntry(f).isEmpty());
        QVERIFY(f.state().DatFileName.isEmpty());
        QCOMPARE(f.state().ImgHeight, 128);

        f.messages.setNextAnswer(QMessageBox::Yes);
        clickEntry(f, QStringLiteral("A.DAT"));
        QCOMPARE(f.state().DatFileName, QStringLiteral("A"));
    }

    void ctrlClickDoesNotTakeTheSelectionAway()
    {
        MainFixture f;
        putFile(f, QStringLiteral("A.DAT"), sample(24, 24));
        clickEntry(f, QStringLiteral("A.DAT"));
        f.main().PushUndo(QStringLiteral("DSP"));
        QListWidget* list = f.ui().FileList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(selectedEntry(f), QStringLiteral("A.DAT"));
        QCOMPARE(f.state().Undo.UndoCount, 1);
        QCOMPARE(f.state().DatFileName, QStringLiteral("A"));
    }

    void saveWritesTheFramesDotsAndLoadsThemBack()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO.DAT"), sample(24, 24));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.state().PicGRArea.setColorAt({23, 0}, qRgb(0x7f, 0x7f, 0x7f));
        f.state().Edited = true;
        f.clock.sleeps.clear();
        f.trigger("FileSave");

        BitImage expected = sample(24, 24);
        expected.setDot(23, 0, true);
        QCOMPARE(f.main().statusText(), QStringLiteral("BitImage data was saved to file (LOGO).") + NextStep);
        QCOMPARE(ReadBitImageFile(f.folder.filePath(QStringLiteral("LOGO.DAT"))).data.dots, expected);
        QCOMPARE(canvasDots(f), expected);
        QCOMPARE(selectedEntry(f), QStringLiteral("LOGO.DAT"));
        QVERIFY(!f.state().Edited);
        QVERIFY(f.clock.sleeps.contains(300));
        QVERIFY(f.messages.asked().isEmpty());
        QCOMPARE(f.state().ColumnHex[23], QStringLiteral("800001"));
    }

    void saveIntoAnExistingLowerCaseFileKeepsOneFile()
    {
        MainFixture f;
        putFile(f, QStringLiteral("logo.dat"), sample(24, 24));
        clickEntry(f, QStringLiteral("logo.dat"));
        f.trigger("FileSave");
        QCOMPARE(f.folder.files().filter(QStringLiteral(".dat"), Qt::CaseInsensitive), QStringList{"logo.dat"});
        QCOMPARE(selectedEntry(f), QStringLiteral("logo.dat"));
    }

    void saveAsTurnsAnOpenedPictureIntoDots()
    {
        MainFixture f;
        const QString picture = f.folder.filePath(QStringLiteral("colours.png"));
        QImage colours(40, 24, QImage::Format_RGB32);
        colours.fill(qRgb(0xff, 0xff, 0xff));
        for (int x = 0; x < 40; ++x) {
            colours.setPixel(x, 0, qRgb(255, 0, 0)); // red: black
            colours.setPixel(x, 1, qRgb(0, 0, 255)); // blue: white
            colours.setPixel(x, 2, qRgb(0x7f, 0x7f, 0x7f));
            colours.setPixel(x, 3, qRgb(0x80, 0x80, 0x80));
        }
        QVERIFY(colours.save(picture));
        f.fileDialog.setNextFileName(picture);
        f.trigger("FileOpen");
        QCOMPARE(f.state().ImgWidth, 40);

        saveAs(f, {QStringLiteral("logo")});
        QVERIFY(f.folder.exists(QStringLiteral("LOGO.DAT")));
        QCOMPARE(selectedEntry(f), QStringLiteral("LOGO.DAT"));
        QCOMPARE(f.state().DatFileName, QStringLiteral("LOGO"));
        QCOMPARE(f.main().statusText(), QStringLiteral("BitImage data was saved to file (LOGO).") + NextStep);
        const BitImage dots = canvasDots(f);
        for (int x = 0; x < 40; ++x) {
            QVERIFY(dots.dot(x, 0));
            QVERIFY(!dots.dot(x, 1));
            QVERIFY(dots.dot(x, 2));
            QVERIFY(!dots.dot(x, 3));
        }
        // The canvas shows black and white only.
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 40; ++x) {
                const int c = f.state().PicGRArea.colorAt({x, y});
                QVERIFY(c == 0 || c == 0xFFFFFF);
            }
        }
    }

    void saveJudgesEachDot_data()
    {
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<bool>("black");
        QTest::newRow("0x7F7F7F") << qRgb(0x7f, 0x7f, 0x7f) << true;
        QTest::newRow("0x80807F (blue 0x80, green 0x80, red 0x7F)") << qRgb(0x7f, 0x80, 0x80) << true;
        QTest::newRow("0x808080") << qRgb(0x80, 0x80, 0x80) << false;
        QTest::newRow("white") << qRgb(0xff, 0xff, 0xff) << false;
        QTest::newRow("pure red") << qRgb(0xff, 0, 0) << true;
        QTest::newRow("yellow") << qRgb(0xff, 0xff, 0) << true;
        QTest::newRow("pure blue") << qRgb(0, 0, 0xff) << false;
    }

    void saveJudgesEachDot()
    {
        QFETCH(QRgb, color);
        QFETCH(bool, black);
        MainFixture f;
        f.state().DatFileName = QStringLiteral("JUDGE");
        f.state().PicGRArea.setColorAt({7, 9}, color);
        QVERIFY(f.main().bitImageFiles().save());
        const BitImage dots = ReadBitImageFile(f.folder.filePath(QStringLiteral("JUDGE.DAT"))).data.dots;
        QCOMPARE(dots.dot(7, 9), black);
        QCOMPARE(dots.columns.count('\0'), dots.columns.size() - (black ? 1 : 0));
    }

    void saveOfADraggedPictureStoresUncoveredDotsWhite()
    {
        MainFixture f;
        f.state().DatFileName = QStringLiteral("MOVED");
        f.state().PicGRArea.CanvasOffset = {8, -200}; // the canvas starts 8 dots into the frame
        f.state().PicGRArea.CanvasOrigin = {8, -200};
        f.state().PicGRArea.setColorAt({8, 0}, qRgb(0, 0, 0));
        QVERIFY(f.main().bitImageFiles().save());
        const BitImage dots = ReadBitImageFile(f.folder.filePath(QStringLiteral("MOVED.DAT"))).data.dots;
        QCOMPARE(dots.width, 256);
        QVERIFY(!dots.dot(0, 0));
        QVERIFY(!dots.dot(7, 100));
        QVERIFY(dots.dot(8, 0));
    }

    void failedSaveKeepsTheImageAndTheOldFile()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO.DAT"), sample(24, 24));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        const QByteArray before = f.folder.read(QStringLiteral("LOGO.DAT"));
        f.state().PicGRArea.setColorAt({10, 20}, qRgb(0, 0, 0));
        f.state().Edited = true;
        {
            const FileSizeLimit full(100); // the disk is full after 100 bytes
            f.trigger("FileSave");
        }
        QCOMPARE(f.main().statusText(), QStringLiteral("It failed to save the file."));
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("It failed to save the file."));
        QCOMPARE(f.messages.asked().constFirst().title, QStringLiteral("File Error"));
        QCOMPARE(f.messages.asked().constFirst().icon, QMessageBox::Warning);
        QCOMPARE(f.folder.read(QStringLiteral("LOGO.DAT")), before);
        QVERIFY(f.state().Edited);
        QCOMPARE(f.state().DatFileName, QStringLiteral("LOGO"));
        QCOMPARE(f.state().ImgWidth, 24);
        QCOMPARE(f.state().PicGRArea.colorAt({10, 20}), 0);
        QVERIFY(!f.ui().PrBar->isVisible());
        QVERIFY(f.action("FileSave")->isEnabled());
    }

    void saveWithoutANameFails()
    {
        MainFixture f;
        QVERIFY(!f.main().bitImageFiles().save());
        QCOMPARE(f.main().statusText(), QStringLiteral("It failed to save the file."));
        QCOMPARE(f.messages.asked().size(), 1);
    }

    void saveAsCancelled()
    {
        MainFixture f;
        f.state().DatFileName = QStringLiteral("KEEP");
        f.ui().FileSaveNew->setEnabled(true); // as after a picture was opened
        saveAs(f, {QString(), false, true});
        QCOMPARE(f.main().statusText(), QStringLiteral("Save was canceled."));
        QVERIFY(f.state().DialogCancelled);
        QCOMPARE(f.folder.files().filter(QStringLiteral(".DAT")), QStringList());
    }

    void nameRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << "LOGO" << true;
        QTest::newRow("lower becomes upper") << "logo" << true;
        QTest::newRow("digits, _ and -") << "A_1-2" << true;
        QTest::newRow("blanks at the ends") << "  logo " << true;
        QTest::newRow("inner blank") << "lo go" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << "   " << false;
        QTest::newRow("dot") << "logo.dat" << false;
        QTest::newRow("separator") << "../x" << false;
        QTest::newRow("letter outside A to Z") << QString::fromUtf8("LOGÖ") << false;
        QTest::newRow("sharp s, which upper-cases to SS") << QString::fromUtf8("ßlogo") << false;
        QTest::newRow("ligature, which upper-cases to FI") << QString::fromUtf8("ﬁle") << false;
        QTest::newRow("no-break space at the end") << QString::fromUtf8("logo\u00a0") << false;
        QTest::newRow("tab at the end") << "logo\t" << false;
    }

    void nameRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DlgSave::isValidName(text), valid);
    }

    void saveDialogControls()
    {
        MainFixture f;
        f.folder.write(QStringLiteral("ONE.DAT"), "x");
        f.folder.write(QStringLiteral("two.bmp"), "x");
        f.state().DatFileName = QStringLiteral("ZED");
        QStringList seen;
        WhenDialogOpens<DlgSave> driver([&seen](DlgSave* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
            auto* list = d->findChild<QListWidget*>(QStringLiteral("FileList"));
            auto* bmp = d->findChild<QCheckBox*>(QStringLiteral("ChkBMPSet"));
            auto* save = d->findChild<QPushButton*>(QStringLiteral("CmdSet"));
            seen << d->windowTitle() << edit->text() << edit->selectedText() << bmp->text()
                 << (bmp->isChecked() ? "bmp" : "dat") << save->text() << (save->isDefault() ? "default" : "-")
                 << list->item(0)->text() << edit->toolTip();
            edit->setText(QStringLiteral("lo go"));
            seen << (save->isEnabled() ? "on" : "off");
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            seen << edit->text() << (save->isEnabled() ? "on" : "off");
            bmp->setChecked(true);
            seen << QString::number(list->count()) << list->item(0)->text();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        f.main().bitImageFiles().saveAs();
        QVERIFY(driver.seen());
        QCOMPARE(seen,
                 QStringList({"Save the BitImage Data", "ZED", "ZED", "&BMP File", "dat", "&Save", "default", "ONE.DAT",
                              "1 to 16 characters: letters A to Z, digits 0 to 9, \"_\" and \"-\" (no blanks, "
                              "dots or other characters)",
                              "off", "ONE", "on", "1", "two.bmp"}));
    }

    void nameBoxLimitsOnlyWhatIsTyped()
    {
        MainFixture f;
        f.folder.write(QStringLiteral("a_very_long_logo_name.dat"), "x");
        f.state().DatFileName = QStringLiteral("PROPOSED_LONGER_THAN_16");
        QStringList seen;
        WhenDialogOpens<DlgSave> driver([&seen](DlgSave* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
            auto* list = d->findChild<QListWidget*>(QStringLiteral("FileList"));
            auto* save = d->findChild<QPushButton*>(QStringLiteral("CmdSet"));
            seen << edit->text() << (save->isEnabled() ? "on" : "off");
            edit->end(false);
            QTest::keyClicks(edit, QStringLiteral("X"));
            seen << edit->text();
            QTest::keyClick(edit, Qt::Key_Backspace);
            seen << edit->text();
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClicks(edit, QStringLiteral("X"));
            seen << edit->text();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("abcdefghijklmnopqrst"));
            seen << edit->text();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            seen << edit->text();
            QApplication::clipboard()->setText(QStringLiteral("pasted_name_of_19c"));
            edit->selectAll();
            edit->paste();
            seen << edit->text();
            QApplication::clipboard()->setText(QStringLiteral("pasted_16_chars_"));
            edit->selectAll();
            edit->paste();
            seen << edit->text();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        f.main().bitImageFiles().saveAs();
        QVERIFY(driver.seen());
        QCOMPARE(seen, QStringList({"PROPOSED_LONGER_THAN_16", "on", "PROPOSED_LONGER_THAN_16",
                                    "PROPOSED_LONGER_THAN_1", "PROPOSED_LONGER_THAN_1", "abcdefghijklmnop",
                                    "a_very_long_logo_name", "a_very_long_logo_name", "pasted_16_chars_"}));
    }

    void failedSaveAsKeepsTheNameItHad_data()
    {
        QTest::addColumn<bool>("openedPicture");
        QTest::addColumn<bool>("bmp");
        QTest::newRow("opened picture, bit image file") << true << false;
        QTest::newRow("opened picture, BMP file") << true << true;
        QTest::newRow("loaded file, bit image file") << false << false;
        QTest::newRow("loaded file, BMP file") << false << true;
    }

    void failedSaveAsKeepsTheNameItHad()
    {
        QFETCH(bool, openedPicture);
        QFETCH(bool, bmp);
        MainFixture f;
        if (openedPicture) {
            const QString picture = f.folder.filePath(QStringLiteral("picture.png"));
            QVERIFY(TestPictures::write(TestPictures::pattern(40, 24), picture, "png"));
            f.fileDialog.setNextFileName(picture);
            f.trigger("FileOpen");
            QVERIFY(f.state().holdsOpenedPicture());
        } else {
            putFile(f, QStringLiteral("LOGO.DAT"), sample(24, 24));
            clickEntry(f, QStringLiteral("LOGO.DAT"));
        }
        const QString before = f.state().DatFileName;
        const QStringList filesBefore = f.folder.files();
        {
            const FileSizeLimit full(100); // the disk is full after 100 bytes
            saveAs(f, {QStringLiteral("other"), bmp});
        }
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, bmp ? QStringLiteral("It failed to making the BMP file.")
                                                           : QStringLiteral("It failed to save the file."));
        QCOMPARE(f.folder.files(), filesBefore);
        QCOMPARE(f.state().DatFileName, before);
        QCOMPARE(f.state().holdsOpenedPicture(), openedPicture);

        QString proposed = QStringLiteral("(not shown)");
        WhenDialogOpens<DlgSave> driver([&proposed](DlgSave* d) {
            proposed = d->findChild<QLineEdit*>(QStringLiteral("TxtFileName"))->text();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        f.trigger("FileSaveNew");
        QVERIFY(driver.seen());
        // An opened picture's own name is proposed, cleaned to the rules.
        QCOMPARE(proposed, openedPicture ? QStringLiteral("PICTURE") : QStringLiteral("LOGO"));

        if (!openedPicture) { // and Save still writes the loaded file, under no other name
            f.state().PicGRArea.setColorAt({9, 1}, qRgb(0, 0, 0));
            f.trigger("FileSave");
            QCOMPARE(datFiles(f), QStringList{"LOGO.DAT"});
            QCOMPARE(columnLines(f, QStringLiteral("LOGO.DAT")).value(9), QByteArray("404000\r"));
        }
    }

    void overwriteNoKeepsTheDialogOpen()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO.DAT"), sample(24, 24));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        const QByteArray before = f.folder.read(QStringLiteral("LOGO.DAT"));
        f.state().PicGRArea.setColorAt({5, 5}, qRgb(0, 0, 0));
        bool stillOpen = false;
        WhenDialogOpens<DlgSave> driver([&](DlgSave* d) {
            f.messages.setNextAnswer(QMessageBox::No);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
            stillOpen = d->isVisible();
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
        });
        f.trigger("FileSaveNew");
        QVERIFY(driver.seen());
        QVERIFY(stillOpen);
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("Overwrite the File?"));
        QCOMPARE(f.messages.asked().constFirst().title, QStringLiteral("Overwrite"));
        QCOMPARE(f.messages.asked().constFirst().icon, QMessageBox::Question);
        QCOMPARE(f.folder.read(QStringLiteral("LOGO.DAT")), before);
        QCOMPARE(f.main().statusText(), QStringLiteral("Save was canceled."));
    }

    void overwriteYesReplacesTheFile()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO.DAT"), sample(24, 24));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.state().PicGRArea.setColorAt({5, 0}, qRgb(0, 0, 0));
        f.messages.setNextAnswer(QMessageBox::Yes);
        saveAs(f, {QString()}); // the name is already LOGO
        QCOMPARE(f.messages.asked().size(), 1);
        QVERIFY(ReadBitImageFile(f.folder.filePath(QStringLiteral("LOGO.DAT"))).data.dots.dot(5, 0));
    }

    void doubleClickSaves()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO.DAT"), sample(24, 24));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.state().PicGRArea.setColorAt({6, 0}, qRgb(0, 0, 0));
        f.messages.setNextAnswer(QMessageBox::Yes);
        WhenDialogOpens<DlgSave> driver([](DlgSave* d) {
            auto* list = d->findChild<QListWidget*>(QStringLiteral("FileList"));
            const QPoint at = list->visualItemRect(list->item(0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        });
        f.trigger("FileSaveNew");
        QVERIFY(driver.seen());
        QVERIFY(ReadBitImageFile(f.folder.filePath(QStringLiteral("LOGO.DAT"))).data.dots.dot(6, 0));
    }
};

QTEST_MAIN(TestBitImageFileCommands)
#include "tst_bitimagefilecommands.moc"
