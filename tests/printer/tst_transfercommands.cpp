#include "DialogDriver.h"
#include "DotArt.h"
#include "LoopbackPrinter.h"
#include "MainFixture.h"
#include "PrinterStreams.h"
#include "PtyPair.h"
#include "TestPictures.h"
#include "XoffRelay.h"

#include "bitimage/BitImageFile.h"
#include "bitimage/DlgSave.h"
#include "printer/link/PrinterLinkCommands.h"
#include "printer/ops/DlgNVOut.h"
#include "printer/ops/DlgNVPrn.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <numeric>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Dots that tell columns apart: column x holds its own number in every byte.
BitImage numbered(int width, int height)
{
    BitImage dots(width, height);
    for (int x = 0; x < width; ++x) {
        for (int b = 0; b < height / 8; ++b)
            dots.columns[qsizetype(x) * (height / 8) + b] = char((x + b) & 0xff);
    }
    return dots;
}

void putFile(MainFixture& f, const QString& name, const BitImage& dots)
{
    f.folder.write(name + QStringLiteral(".DAT"), BitImageFileText(dots, QDate(2026, 12, 1)));
    f.main().refreshFileList();
}

void clickEntry(MainFixture& f, const QString& fileName)
{
    QListWidget* list = f.ui().FileList;
    const auto items = list->findItems(fileName, Qt::MatchFixedString);
    QVERIFY2(!items.isEmpty(), qPrintable(fileName));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.constFirst()).center());
}

// Puts a bit image file in the folder, loads it and adds it to the registration list.
void registerFile(MainFixture& f, const QString& name, const BitImage& dots)
{
    putFile(f, name, dots);
    clickEntry(f, name + QStringLiteral(".DAT"));
    QVERIFY(f.ui().CmdAddFile->isEnabled());
    QTest::mouseClick(f.ui().CmdAddFile, Qt::LeftButton);
}

void clickRow(MainFixture& f, int row)
{
    QListWidget* list = f.ui().LstNVBI;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

QStringList listTexts(const MainFixture& f)
{
    QStringList texts;
    for (int row = 0; row < f.ui().LstNVBI->count(); ++row)
        texts << f.ui().LstNVBI->item(row)->text();
    return texts;
}

// The FS q record of an image as the printer receives it.
QByteArray record(const BitImage& dots)
{
    return QByteArray(1, char(dots.width / 8)) + '\0' + QByteArray(1, char(dots.height / 8)) + '\0' + dots.columns;
}

QByteArray nvPrintBytes(int first, int last, char mode = 0)
{
    QByteArray bytes("\x0a");
    for (int i = first; i <= last; ++i)
        bytes += "NV BitImage = " + QByteArray::number(i) + "\x0a\x1c\x70" + QByteArray(1, char(i)) +
                 QByteArray(1, mode) + "\x0a\x0a";
    return bytes + QByteArray(11, '\x0a') + "\x1b\x69";
}

QByteArray downloadBytes(const BitImage& dots, char mode)
{
    return "\x1d\x2a" + QByteArray(1, char(dots.width / 8)) + QByteArray(1, char(dots.height / 8)) + dots.columns +
           "\x0a\x0a\x1d\x2f" + QByteArray(1, mode) + QByteArray(8, '\x0a');
}

// The graphics set's download as the printer receives it: two line feeds, GS v 0 in bands of at
// most 255 rows (each row width / 8 bytes, the leftmost dot in bit 7), eight line feeds.
QByteArray rasterBytes(const BitImage& dots, char mode)
{
    QByteArray out("\x0a\x0a");
    const int rowBytes = dots.width / 8;
    for (int top = 0; top < dots.height; top += 255) {
        const int rows = std::min(255, dots.height - top);
        out +=
            "\x1d\x76\x30" + QByteArray(1, mode) + char(rowBytes) + char(rowBytes >> 8) + char(rows) + char(rows >> 8);
        for (int y = top; y < top + rows; ++y) {
            for (int b = 0; b < rowBytes; ++b) {
                uchar byte = 0;
                for (int bit = 0; bit < 8; ++bit)
                    byte |= uchar(dots.dot(b * 8 + bit, y) ? 0x80 >> bit : 0);
                out += char(byte);
            }
        }
    }
    return out + QByteArray(8, '\x0a');
}

// These printers answer only what each test scripts: the state question before writing has tests of its own.
void useLan(MainFixture& f, quint16 port)
{
    f.state().AppSettings.AskPrinterState = false;
    f.state().AppSettings.IfType = 3;
    f.state().AppSettings.LanIp = {127, 0, 0, 1};
    f.state().AppSettings.LanSendPort = port;
}

QList<int> without(QList<int> waits, int value)
{
    waits.removeAll(value);
    return waits;
}

// The four printer operations of the program, run from the menu against a printer on LAN. The
// bytes each connection must carry, written out from the formats.
struct Operation
{
    QString name;
    QList<QByteArray> connections;
    QString done; // the status text of success
};

const QByteArray ClearKey = "0123456789abcdefghi";

Operation operation(const QString& name)
{
    if (name == u"nv send") {
        // Larger than the printer's buffers, so a printer that stops reading shows.
        return {name,
                {"\x1c\x71\x01" + record(numbered(832, 192)), nvPrintBytes(1, 1)},
                QStringLiteral("NV BitImage print was sent.")};
    }
    if (name == u"nv print")
        return {name, {nvPrintBytes(1, 1)}, QStringLiteral("NV BitImage print was sent.")};
    if (name == u"nv clear")
        return {name,
                {"NV BitImage area is cleared." + QByteArray(9, '\x0a') + "\x1b\x5a" + ClearKey},
                QStringLiteral("Clear data for NV BitImage was sent.")};
    // The largest download image printers take: 1536 units of 8 x 8 dots.
    return {name, {downloadBytes(numbered(256, 384), 0)}, QStringLiteral("Send the DownLoad BitImage data")};
}

void run(MainFixture& f, const Operation& op)
{
    if (op.name == u"nv send") {
        registerFile(f, QStringLiteral("LOGO"), numbered(832, 192));
        f.trigger("FileOutput");
    } else if (op.name == u"nv print") {
        WhenDialogOpens<DlgNVOut> range([](DlgNVOut* d) {
            d->findChild<QComboBox*>(QStringLiteral("CboNVOutS"))->setCurrentIndex(0);
            d->findChild<QComboBox*>(QStringLiteral("CboNVOutE"))->setCurrentIndex(0);
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        });
        f.trigger("FileNVBIPrint");
    } else if (op.name == u"nv clear") {
        f.state().AppSettings.NVClearKey = ClearKey;
        f.messages.setNextAnswer(QMessageBox::Yes); // clear all NV bit images?
        f.trigger("FileNVBIClear");
    } else {
        putFile(f, QStringLiteral("DL"), numbered(256, 384));
        clickEntry(f, QStringLiteral("DL.DAT"));
        f.trigger("SetDLBI");
        f.trigger("FileOutput");
    }
}
} // namespace

class TestTransferCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- Registration list and send mode --------------------------------------------------

    void duplicateAsksFirst()
    {
        MainFixture f;
        registerFile(f, QStringLiteral("LOGO"), BitImage(24, 24));
        QCOMPARE(listTexts(f), QStringList{QStringLiteral(" LOGO")});
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("0 / 1"));
        QVERIFY(f.action("FileOutput")->isEnabled());
        QVERIFY(f.ui().LstNVBI->toolTip().isEmpty());
        QVERIFY(!f.main().canvasDraggable());

        f.messages.setNextAnswer(QMessageBox::No);
        QTest::mouseClick(f.ui().CmdAddFile, Qt::LeftButton);
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().first().text, QStringLiteral("This file is already registered. Add the file?"));
        QCOMPARE(f.messages.asked().first().title, QStringLiteral("Add file"));
        QCOMPARE(listTexts(f).size(), 1);

        f.messages.setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(f.ui().CmdAddFile, Qt::LeftButton);
        QCOMPARE(listTexts(f), (QStringList{QStringLiteral(" LOGO"), QStringLiteral(" LOGO")}));
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("0 / 2"));
    }

    void twentyIsTheLimitUntilDel()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO"), BitImage(24, 24));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        for (int i = 0; i < 20; ++i) {
            if (i > 0)
                f.messages.setNextAnswer(QMessageBox::Yes);
            QTest::mouseClick(f.ui().CmdAddFile, Qt::LeftButton);
        }
        QCOMPARE(f.ui().LstNVBI->count(), 20);
        QVERIFY(!f.ui().CmdAddFile->isEnabled());

        clickRow(f, 19);
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("20 / 20"));
        QTest::mouseClick(f.ui().CmdFileDel, Qt::LeftButton);
        // A file is selected in the file list: Add comes back at once.
        QVERIFY(f.ui().CmdAddFile->isEnabled());
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("19 / 19"));
    }

    void delUpAndDown()
    {
        MainFixture f;
        for (const char* name : {"A", "B", "C", "D", "E"})
            registerFile(f, QLatin1String(name), BitImage(24, 24));

        clickRow(f, 4);
        QVERIFY(f.ui().CmdFileUp->isEnabled());
        QVERIFY(!f.ui().CmdFileDown->isEnabled());
        QTest::mouseClick(f.ui().CmdFileDel, Qt::LeftButton);
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("4 / 4"));

        clickRow(f, 0);
        QVERIFY(!f.ui().CmdFileUp->isEnabled());
        QVERIFY(f.ui().CmdFileDown->isEnabled());
        QTest::mouseClick(f.ui().CmdFileDown, Qt::LeftButton);
        QCOMPARE(listTexts(f), (QStringList{" B", " A", " C", " D"}));
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("2 / 4"));
        QTest::mouseClick(f.ui().CmdFileDown, Qt::LeftButton);
        QTest::mouseClick(f.ui().CmdFileDown, Qt::LeftButton);
        QCOMPARE(listTexts(f), (QStringList{" B", " C", " D", " A"}));
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("4 / 4"));
        QVERIFY(!f.ui().CmdFileDown->isEnabled());
        QTest::mouseClick(f.ui().CmdFileUp, Qt::LeftButton);
        QCOMPARE(listTexts(f), (QStringList{" B", " C", " A", " D"}));
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("3 / 4"));

        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(f.ui().CmdFileDel, Qt::LeftButton);
        QCOMPARE(f.ui().LstNVBI->count(), 0);
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("0 / 0"));
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QVERIFY(!f.ui().CmdFileDel->isEnabled());
        QCOMPARE(f.ui().LstNVBI->toolTip(), QStringLiteral("Sending Files to NV Memory"));
    }

    void oneEntryHasNoUpOrDown()
    {
        MainFixture f;
        registerFile(f, QStringLiteral("A"), BitImage(24, 24));
        clickRow(f, 0);
        QVERIFY(f.ui().CmdFileDel->isEnabled());
        QVERIFY(!f.ui().CmdFileUp->isEnabled());
        QVERIFY(!f.ui().CmdFileDown->isEnabled());
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("1 / 1"));
    }

    void selectionByKeyboardAndMouse_data()
    {
        // Steps on a list of three entries: "click N" on entry N (1-based), "empty" on the area
        // below the entries, or a key. After the steps: LblNum, then Up, Down and Del enabled.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("del");
        QTest::newRow("click on the first") << QStringList{"click 1"} << "1 / 3" << false << true << true;
        QTest::newRow("arrow down") << QStringList{"click 1", "Down"} << "2 / 3" << true << true << true;
        QTest::newRow("arrow down twice") << QStringList{"click 1", "Down", "Down"} << "3 / 3" << true << false << true;
        QTest::newRow("arrow up from the last") << QStringList{"click 3", "Up"} << "2 / 3" << true << true << true;
        QTest::newRow("End") << QStringList{"click 1", "End"} << "3 / 3" << true << false << true;
        QTest::newRow("Home") << QStringList{"click 3", "Home"} << "1 / 3" << false << true << true;
        QTest::newRow("End then Home") << QStringList{"click 2", "End", "Home"} << "1 / 3" << false << true << true;
        QTest::newRow("click on the empty area")
            << QStringList{"click 2", "empty"} << "0 / 3" << false << false << false;
        QTest::newRow("keys after End, then the empty area")
            << QStringList{"click 1", "End", "Up", "empty"} << "0 / 3" << false << false << false;
        QTest::newRow("arrow down after the empty area")
            << QStringList{"click 2", "empty", "Down"} << "3 / 3" << true << false << true;
    }

    void selectionByKeyboardAndMouse()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, label);
        QFETCH(bool, up);
        QFETCH(bool, down);
        QFETCH(bool, del);
        MainFixture f;
        for (const char* name : {"A", "B", "C"})
            registerFile(f, QLatin1String(name), BitImage(24, 24));
        QListWidget* list = f.ui().LstNVBI;
        const QHash<QString, Qt::Key> keys{
            {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
        for (const QString& step : steps) {
            if (step.startsWith(u"click ")) {
                clickRow(f, step.mid(6).toInt() - 1);
            } else if (step == u"empty") {
                const QPoint below = list->visualItemRect(list->item(2)).bottomLeft() + QPoint(5, 8);
                QVERIFY(list->viewport()->rect().contains(below));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
            } else {
                QTest::keyClick(list, keys.value(step));
            }
        }
        QCOMPARE(f.ui().LblNum->text(), label);
        QCOMPARE(f.ui().CmdFileUp->isEnabled(), up);
        QCOMPARE(f.ui().CmdFileDown->isEnabled(), down);
        QCOMPARE(f.ui().CmdFileDel->isEnabled(), del);
    }

    void doubleClickOnAFileAdds()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO"), BitImage(24, 24));
        QListWidget* list = f.ui().FileList;
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(listTexts(f), QStringList{QStringLiteral(" LOGO")});
    }

    void switchingModes()
    {
        MainFixture f;
        putFile(f, QStringLiteral("LOGO"), BitImage(24, 24));
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.main().PushUndo(QStringLiteral("DSP"));
        QVERIFY(!f.action("FileOutput")->isEnabled()); // NV mode, empty list

        f.trigger("SetDLBI");
        QVERIFY(f.action("SetDLBI")->isChecked());
        QVERIFY(!f.action("SetNVBI")->isChecked());
        QVERIFY(f.ui().LstNVBI->isHidden());
        QVERIFY(f.ui().CmdAddFile->isHidden());
        // Only the NV items are off: the printer's status is still there to read.
        QVERIFY(f.ui().FileAssist->menuAction()->isEnabled());
        QVERIFY(!f.action("FileNVBIClear")->isEnabled());
        QVERIFY(!f.action("FileNVBIPrint")->isEnabled());
        QVERIFY(f.action("FilePrinterStatus")->isEnabled());
        QVERIFY(f.action("FileOutput")->isEnabled()); // saved and unedited
        QVERIFY(!f.action("EditRestore")->isEnabled());
        QCOMPARE(f.main().statusText(), QStringLiteral("Set to Download BitImage"));

        f.main().PushUndo(QStringLiteral("DSP"));
        f.trigger("SetNVBI");
        QVERIFY(f.action("SetNVBI")->isChecked());
        QVERIFY(!f.ui().LstNVBI->isHidden());
        QVERIFY(f.ui().FileAssist->menuAction()->isEnabled());
        QVERIFY(f.action("FileNVBIClear")->isEnabled());
        QVERIFY(f.action("FileNVBIPrint")->isEnabled());
        QVERIFY(!f.action("FileOutput")->isEnabled());
        QVERIFY(!f.action("EditRestore")->isEnabled());
        QCOMPARE(f.main().statusText(), QStringLiteral("Set to NV BitImage"));

        // An edited image: switching leaves Send Data as it was.
        f.state().Edited = true;
        f.trigger("SetDLBI");
        QVERIFY(!f.action("FileOutput")->isEnabled());
    }

    // ---- A port that cannot be one ------------------------------------------------------

    void portOutsideTheRangeIsNamed_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("status");
        const QString failed = QStringLiteral("It was failed to send the data.");
        QTest::newRow("send -77") << QByteArray("FileOutput") << -77 << failed;
        QTest::newRow("send 0") << QByteArray("FileOutput") << 0 << failed;
        QTest::newRow("send 65536") << QByteArray("FileOutput") << 65536 << failed;
        QTest::newRow("status -77") << QByteArray("FilePrinterStatus") << -77
                                    << QStringLiteral("It was failed to read the printer status.");
        QTest::newRow("clear -77") << QByteArray("FileNVBIClear") << -77
                                   << QStringLiteral("It was failed to sent the data.");
        QTest::newRow("print -77") << QByteArray("FileNVBIPrint") << -77 << failed;
    }

    void portOutsideTheRangeIsNamed()
    {
        QFETCH(QByteArray, item);
        QFETCH(int, port);
        QFETCH(QString, status);
        MainFixture f;
        putFile(f, QStringLiteral("LOGO"), numbered(24, 24));
        f.trigger("SetDLBI");
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.trigger("SetNVBI");
        useLan(f, 9100);
        f.state().AppSettings.LanSendPort = port;
        if (item == "FileOutput")
            f.trigger("SetDLBI");
        f.messages.clearAsked();
        f.clock.sleeps.clear();
        f.messages.setNextAnswer(QMessageBox::Yes); // the clear's question, where it comes
        if (item == "FileNVBIPrint") {
            WhenDialogOpens<DlgNVOut> driver([](DlgNVOut* dialog) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
            });
            f.trigger(item.constData());
        } else {
            f.trigger(item.constData());
        }
        const auto boxes = f.messages.asked();
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.constLast().text, QStringLiteral("port %1 is not a network port; Set > Interface").arg(port));
        QCOMPARE(boxes.constLast().title, QStringLiteral("Printer Port"));
        QCOMPARE(boxes.constLast().icon, QMessageBox::Warning);
        // Only that box: no printer question before it, no LAN box after it.
        QCOMPARE(boxes.size(), item == "FileNVBIClear" ? 2 : 1);
        QCOMPARE(f.main().statusText(), status);
        // Nothing was opened: the connection's own half-second wait never came.
        QVERIFY(!f.clock.sleeps.contains(500));
    }

    // ---- Wider than the paper ------------------------------------------------------------

    void widthWarningBeforeASend_data()
    {
        QTest::addColumn<bool>("nv");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("warning"); // empty: none
        const QString wider = QStringLiteral("At %1 the image prints %2 dots wide, wider than the 576-dot paper: the "
                                             "printer cuts it at the edge.\nSend it anyway?");
        for (const bool nv : {false, true}) {
            const char* m = nv ? "NV" : "download";
            QTest::addRow("%s 384 normal", m) << nv << 384 << 0 << QString();
            QTest::addRow("%s 384 double width", m) << nv << 384 << 1 << wider.arg(u"Double Width size").arg(768);
            QTest::addRow("%s 384 double height", m) << nv << 384 << 2 << QString();
            QTest::addRow("%s 384 quadruple", m) << nv << 384 << 3 << wider.arg(u"Quadruple size").arg(768);
            QTest::addRow("%s 576 normal", m) << nv << 576 << 0 << QString();
            QTest::addRow("%s 576 double width", m) << nv << 576 << 1 << wider.arg(u"Double Width size").arg(1152);
            QTest::addRow("%s 576 quadruple", m) << nv << 576 << 3 << wider.arg(u"Quadruple size").arg(1152);
        }
    }

    // The paper is the fit chosen in Set > Picture Dots: 576 dots. The warning comes before the
    // printer question; No sends nothing.
    void widthWarningBeforeASend()
    {
        QFETCH(bool, nv);
        QFETCH(int, width);
        QFETCH(int, mode);
        QFETCH(QString, warning);
        MainFixture f;
        f.state().AppSettings.PictureFit = 576;
        f.state().AppSettings.OutputToFile = true;
        if (nv) {
            registerFile(f, QStringLiteral("WIDE"), numbered(width, 24));
        } else {
            putFile(f, QStringLiteral("WIDE"), numbered(width, 24));
            f.trigger("SetDLBI");
            clickEntry(f, QStringLiteral("WIDE.DAT"));
        }
        f.trigger(QByteArray("SetBIMode" + QByteArray::number(mode)).constData());
        f.messages.clearAsked();

        f.messages.setNextAnswer(QMessageBox::No);
        f.trigger("FileOutput");
        if (warning.isEmpty()) {
            QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("Is Printer ready?"));
            return;
        }
        QCOMPARE(f.messages.asked().size(), 1);
        const auto asked = f.messages.asked().constFirst();
        QCOMPARE(asked.text, warning);
        QCOMPARE(asked.title, QStringLiteral("Wider than the paper"));
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.defaultButton, QMessageBox::No);
        QCOMPARE(f.main().statusText(), QStringLiteral("Print was canceled."));
        QVERIFY(!f.folder.exists(QStringLiteral("Output.Bin")));

        // Yes goes on to the printer question and the send.
        f.messages.clearAsked();
        f.messages.setNextAnswer(QMessageBox::Yes);
        f.messages.setNextAnswer(QMessageBox::Ok);
        f.trigger("FileOutput");
        QCOMPARE(f.messages.asked().size(), 2);
        QCOMPARE(f.messages.asked().at(1).text, QStringLiteral("Is Printer ready?"));
        QVERIFY(f.folder.exists(QStringLiteral("Output.Bin")));
    }

    // ---- Send Data in NV mode -------------------------------------------------------------

    void oneEntryToTheOutputFile()
    {
        MainFixture f;
        const BitImage dots = numbered(256, 192);
        registerFile(f, QStringLiteral("LOGO"), dots);
        f.state().AppSettings.OutputToFile = true;
        f.folder.write(QStringLiteral("Output.Bin"), QByteArray(300000, 'x'));
        f.clock.sleeps.clear();

        f.trigger("FileOutput");

        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), "\x1c\x71\x01" + record(dots));
        QCOMPARE(record(dots).size(), 4 + 6144);
        // Old file deleted, open, header, around the record, end of batch, dialog, after closing.
        QCOMPARE(f.clock.sleeps, (QList<int>{2000, 200, 2000, 1000, 1000, 3000, 2000, 200}));
        QCOMPARE(f.main().statusText(), QStringLiteral("Send the NV BitImage Data"));
        QCOMPARE(f.state().DialogResult, QStringLiteral("0101"));
        const auto asked = f.messages.asked().last();
        QCOMPARE(asked.text, QStringLiteral("Is Printer ready?"));
        QCOMPARE(asked.title, QStringLiteral("Send the Bit Image data"));
        QCOMPARE(asked.defaultButton, QMessageBox::Ok);
        QCOMPARE(asked.buttons, QMessageBox::Ok | QMessageBox::Cancel);

        // The range stays for the menu's NV print, which prints at once.
        f.trigger("FileNVBIPrint");
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), nvPrintBytes(1, 1));
        QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage print was sent."));
    }

    void twentyEntriesCountAndProgress()
    {
        MainFixture f;
        QByteArray expected("\x1c\x71\x14");
        for (int i = 0; i < 20; ++i) {
            const BitImage dots = numbered(24 + 8 * (i % 3), 24);
            registerFile(f, QStringLiteral("F%1").arg(i), dots);
            expected += record(dots);
        }
        f.state().AppSettings.OutputToFile = true;
        QStringList counts;
        WhenDialogOpens<DlgNVPrn> watch([&](DlgNVPrn* d) {
            auto* count = d->findChild<QLabel*>(QStringLiteral("LblPrnCount"));
            counts << count->text();
            QObject::connect(d->findChild<QTimer*>(QStringLiteral("TmrPrnStart")), &QTimer::timeout, count,
                             [count, &counts] { counts << count->text(); });
            QObject::connect(f.ui().PrBar, &QProgressBar::valueChanged, count, [count, &counts] {
                if (counts.last() != count->text())
                    counts << count->text();
            });
        });

        f.trigger("FileOutput");

        QVERIFY(watch.seen());
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), expected);
        QCOMPARE(counts.first(), QStringLiteral("0 / 20"));
        QCOMPARE(counts.last(), QStringLiteral(" 20 / 20"));
        QVERIFY(counts.contains(QStringLiteral(" 2 / 20")));
        QCOMPARE(f.state().DialogResult, QStringLiteral("0120"));
    }

    void progressBarFollowsTheColumns()
    {
        MainFixture f;
        registerFile(f, QStringLiteral("LOGO"), numbered(24, 24));
        f.state().AppSettings.OutputToFile = true;
        QList<int> values;
        QList<int> maxima;
        QProgressBar* bar = f.ui().PrBar;
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        bool shownDuringBatch = false;
        connect(bar, &QProgressBar::valueChanged, this, [&] {
            maxima << bar->maximum();
            shownDuringBatch = shownDuringBatch || bar->isVisible();
        });

        f.trigger("FileOutput");

        QVERIFY(shownDuringBatch);
        QVERIFY(bar->isHidden());
        // Columns 0 to 23 of a 24-dot image under a maximum of 24 + 16, then the end.
        // (A bar emits only changes, so column 0 after the reset to 0 does not show.)
        QList<int> columns(23);
        std::iota(columns.begin(), columns.end(), 1);
        const qsizetype first = values.indexOf(1);
        columns << 40 << 0;
        QCOMPARE(values.mid(first, 25), columns);
        QVERIFY(maxima.contains(40));
        QCOMPARE(bar->value(), 0);
    }

    void batchLimitSendsFillers()
    {
        MainFixture f;
        const BitImage big = numbered(832, 2000);      // 208000 bytes
        const BitImage reaching = numbered(376, 1000); // 47000: exactly 255000 with the first
        const BitImage small = numbered(24, 24);
        registerFile(f, QStringLiteral("BIG"), big);
        registerFile(f, QStringLiteral("REACH"), reaching);
        registerFile(f, QStringLiteral("SMALL"), small);
        f.state().AppSettings.OutputToFile = true;

        f.trigger("FileOutput");

        const QByteArray filler("\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), "\x1c\x71\x03" + record(big) + filler + filler);
        QCOMPARE(f.main().statusText(), QStringLiteral("Output data is too big."));
        QCOMPARE(f.state().DialogResult, QStringLiteral("0103"));
    }

    void justUnderTheLimitIsSentWhole()
    {
        MainFixture f;
        const BitImage big = numbered(832, 2000);
        const BitImage under = numbered(368, 1000); // 46000: 254000 in all
        registerFile(f, QStringLiteral("BIG"), big);
        registerFile(f, QStringLiteral("UNDER"), under);
        f.state().AppSettings.OutputToFile = true;
        f.trigger("FileOutput");
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), "\x1c\x71\x02" + record(big) + record(under));
        QCOMPARE(f.main().statusText(), QStringLiteral("Send the NV BitImage Data"));
    }

    void lanBatchThenPrintByteExactAndPaced()
    {
        LoopbackPrinter printer;
        MainFixture f;
        const BitImage dots = numbered(256, 192);
        registerFile(f, QStringLiteral("LOGO"), dots);
        useLan(f, printer.port());
        f.clock.sleeps.clear();

        f.trigger("FileOutput");

        QVERIFY(printer.waitForClosed(2));
        const QList<QByteArray> connections = printer.connections();
        QCOMPARE(connections.size(), 2);
        QVERIFY(connections[0] == "\x1c\x71\x01" + record(dots));
        QCOMPARE(connections[1], nvPrintBytes(1, 1));
        QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage print was sent."));
        // Without the 100 ms connection rounds: open, header, around the record, a pause after
        // every 20 columns, after the entry, end of batch, dialog, close, after closing; then the
        // NV print's own connection.
        QList<int> expected{500, 2000, 300, 300};
        for (int line = 20; line <= 256; line += 20)
            expected << 300;
        expected << 500 << 3000 << 2000 << 1000 << 200 << 500 << 1000;
        QCOMPARE(without(f.clock.sleeps, 100), expected);
    }

    void serialBatchThenPrintByteExactAndPaced()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeModemLines modem;
        MainFixture f;
        f.main().printerLink().channel().setModemLines(&modem);
        f.state().AppSettings.ComDevice[0] = line.slaveName();
        f.state().AppSettings.AskPrinterState = false;
        const BitImage dots = numbered(24, 48);
        registerFile(f, QStringLiteral("LOGO"), dots);
        registerFile(f, QStringLiteral("SECOND"), numbered(32, 24));
        QString message;
        WhenDialogOpens<DlgNVPrn> watch([&](DlgNVPrn* d) {
            auto* label = d->findChild<QLabel*>(QStringLiteral("LblMessage"));
            message = label->text();
            QObject::connect(f.ui().PrBar, &QProgressBar::valueChanged, label, [&, label] { message = label->text(); });
        });
        f.clock.sleeps.clear();

        f.trigger("FileOutput");

        QCOMPARE(line.readAll(), "\x1c\x71\x02" + record(dots) + record(numbered(32, 24)) + nvPrintBytes(1, 2));
        QCOMPARE(f.clock.sleeps, (QList<int>{200, 2000, 1000, 1000, 1000, 1000, 1000, 3000, 2000, 200, 200}));
        QCOMPARE(message, QStringLiteral("Waiting Init..."));
        QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage data was sent."));
        f.main().printerLink().channel().setModemLines(nullptr);
    }

    void bytesBarAndTimeLeft_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("graphics");
        QTest::newRow("LAN") << "lan" << false;
        QTest::newRow("serial") << "serial" << false;
        QTest::newRow("parallel device") << "parallel" << false;
        QTest::newRow("output file, LAN chosen") << "file lan" << false;
        QTest::newRow("graphics set to the output file, LAN chosen") << "file lan" << true;
    }

    // The batch's bar counts the bytes of the whole batch, and at every step the time it says is
    // left is what the batch then still waits (and, on a serial line, takes on the wire): the plan
    // and the pacing agree wait for wait.
    void bytesBarAndTimeLeft()
    {
        QFETCH(QString, where);
        QFETCH(bool, graphics);
        LoopbackPrinter printer;
        PtyPair line;
        QVERIFY(line.isValid());
        FakeModemLines modem;
        MainFixture f;
        f.main().printerLink().channel().setModemLines(&modem);
        AppState& s = f.state();
        const QString device = f.folder.filePath(QStringLiteral("lp0 device"));
        f.folder.write(QStringLiteral("lp0 device"), QByteArray());
        s.AppSettings.ComDevice[0] = line.slaveName();
        s.AppSettings.AskPrinterState = false; // the line answers nothing
        s.AppSettings.LptDevice[0] = device;
        if (where.endsWith(u"lan"))
            useLan(f, printer.port());
        else
            s.AppSettings.IfType = where == u"serial" ? 1 : 2;
        s.AppSettings.OutputToFile = where.startsWith(u"file");
        if (graphics)
            s.AppSettings.PrinterCommands = PrinterCommandSet::Graphics;
        // Small enough for the pty's buffer, wide enough for the LAN pauses after every 20 columns.
        const BitImage first = numbered(64, 48);
        const BitImage second = numbered(48, 24);
        registerFile(f, QStringLiteral("LOGO"), first);
        registerFile(f, QStringLiteral("SECOND"), second);
        // 19200 baud, 8 data bits, no parity, 1 stop bit: 10 bits a byte.
        const double msPerByte = where == u"serial" ? 10000.0 / 19200 : 0;

        struct Shown
        {
            int value;
            int maximum;
            QString text;
            qsizetype sleepsBefore;
        };
        QList<Shown> shown;
        qsizetype sleepsAtEnd = -1;
        QString lastText;
        WhenDialogOpens<DlgNVPrn> watch([&](DlgNVPrn* d) {
            auto* bar = d->findChild<QProgressBar*>(QStringLiteral("PrgSend"));
            auto* text = d->findChild<QLabel*>(QStringLiteral("LblSendBytes"));
            QVERIFY(bar && text);
            QVERIFY(bar->isVisible() && text->isVisible());
            QObject::connect(bar, &QProgressBar::valueChanged, d, [&, bar, text](int value) {
                shown.append({value, bar->maximum(), text->text(), f.clock.sleeps.size()});
            });
            QObject::connect(d, &QDialog::finished, d, [&, text] {
                sleepsAtEnd = f.clock.sleeps.size();
                lastText = text->text();
            });
        });

        f.trigger("FileOutput");

        QVERIFY(watch.seen());
        QVERIFY(!s.SendError);
        QByteArray batch;
        if (s.AppSettings.OutputToFile)
            batch = f.folder.read(QStringLiteral("Output.Bin"));
        else if (where == u"lan" && printer.waitForClosed(2))
            batch = printer.connections().first();
        else if (where == u"serial")
            batch = line.readAll().chopped(nvPrintBytes(1, 2).size());
        else
            batch = f.folder.read(QStringLiteral("lp0 device")).chopped(nvPrintBytes(1, 2).size());
        if (!graphics)
            QCOMPARE(batch, "\x1c\x71\x02" + record(first) + record(second));
        const int total = int(batch.size());

        QVERIFY(shown.size() >= 10);
        int previous = 0;
        for (const Shown& at : shown) {
            QCOMPARE(at.maximum, total);
            qint64 waits = 0;
            for (qsizetype i = at.sleepsBefore; i < sleepsAtEnd; ++i)
                waits += f.clock.sleeps[i];
            const qint64 left = waits + qint64(std::ceil((total - at.value) * msPerByte));
            const QString bytes =
                QStringLiteral("%1 of %2 bytes")
                    .arg(QLocale(QLocale::English).toString(at.value), QLocale(QLocale::English).toString(total));
            QCOMPARE(at.text, QStringLiteral("%1, about %2 s left").arg(bytes).arg((left + 999) / 1000));
            QVERIFY(at.value > previous);
            previous = at.value;
        }
        QCOMPARE(shown.last().value, total);
        const QString all = QLocale(QLocale::English).toString(total);
        QCOMPARE(lastText, QStringLiteral("%1 of %1 bytes").arg(all));
        f.main().printerLink().channel().setModemLines(nullptr);
    }

    void stopDuringTheBatch()
    {
        LoopbackPrinter printer;
        MainFixture f;
        registerFile(f, QStringLiteral("LOGO"), numbered(256, 192));
        useLan(f, printer.port());
        // The operator presses Stop while column 100 goes out; the click is taken at the yield
        // after it.
        WhenDialogOpens<DlgNVPrn> watch([&](DlgNVPrn* d) {
            QObject::connect(f.ui().PrBar, &QProgressBar::valueChanged, d, [d](int value) {
                if (value == 100) {
                    QTimer::singleShot(0, d, [d] {
                        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CmdStop")), Qt::LeftButton);
                    });
                }
            });
        });

        f.trigger("FileOutput");

        QVERIFY(printer.waitForClosed(1));
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 1); // no NV print
        const QByteArray sent = printer.received();
        // Header, record header and columns 0 to 100 at most: nothing after the column being sent.
        // The stop lets go of the connection with a reset, so what the printer had not yet read of
        // them may be lost; on a fast loopback it usually has them all.
        QVERIFY(sent.size() >= 7);
        QVERIFY(("\x1c\x71\x01" + record(numbered(256, 192))).left(7 + 101 * 24).startsWith(sent));
        QCOMPARE(f.main().statusText(), QStringLiteral("Print was stoped."));
        QVERIFY(!f.state().SendError);

        // A later NV print sends normally; the range comes from its dialog.
        WhenDialogOpens<DlgNVOut> range([](DlgNVOut* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
        });
        f.trigger("FileNVBIPrint");
        QVERIFY(range.seen());
        QVERIFY(printer.waitForClosed(2));
        QCOMPARE(printer.connections().last(), nvPrintBytes(1, 1));
        QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage print was sent."));
    }

    void checkBeforeSending_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: the file is gone
        const QByteArray good = BitImageFileText(numbered(24, 24), QDate(2026, 12, 1));
        QTest::newRow("vanished") << QByteArray();
        QTest::newRow("truncated") << good.left(good.size() - 20);
        QTest::newRow("garbage") << QByteArray(500, '?');
    }

    void checkBeforeSending()
    {
        QFETCH(QByteArray, content);
        LoopbackPrinter printer;
        MainFixture f;
        registerFile(f, QStringLiteral("GOOD"), numbered(24, 24));
        registerFile(f, QStringLiteral("BAD"), numbered(24, 24));
        if (content.isEmpty())
            QFile::remove(f.folder.filePath(QStringLiteral("BAD.DAT")));
        else
            f.folder.write(QStringLiteral("BAD.DAT"), content);
        useLan(f, printer.port());
        f.messages.clearAsked();

        f.trigger("FileOutput");

        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().first().title, QStringLiteral("File Error!"));
        QVERIFY(f.messages.asked().first().text.startsWith(QStringLiteral("BAD.Dat: ")));
        QCOMPARE(f.main().statusText(), QStringLiteral("It was failed to send the data."));
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 0);
    }

    void fileGoneDuringTheBatchFailsWithoutPrint()
    {
        LoopbackPrinter printer;
        MainFixture f;
        registerFile(f, QStringLiteral("ONE"), numbered(24, 24));
        registerFile(f, QStringLiteral("TWO"), numbered(24, 24));
        useLan(f, printer.port());
        WhenDialogOpens<DlgNVPrn> watch(
            [&](DlgNVPrn*) { QFile::remove(f.folder.filePath(QStringLiteral("TWO.DAT"))); });

        f.trigger("FileOutput");

        QVERIFY(watch.seen());
        QVERIFY(printer.waitForClosed(1));
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 1);
        QCOMPARE(printer.received(), "\x1c\x71\x02" + record(numbered(24, 24)));
        QCOMPARE(f.main().statusText(), QStringLiteral("It was failed to send the data."));
    }

    // A printer that says it is not ready is not written to: every operation asks its real-time
    // status first, and the box says what the printer said, with nothing but the questions sent.
    void notReadyPrinterIsNotWrittenTo_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("status"); // the answers to DLE EOT 1, 2 and 4
        QTest::addColumn<QString>("said");
        // The box names the printer's state and what to do, in the words of the operation's message.
        const QList<std::tuple<const char*, QByteArray, QString>> states = {
            {"paper end", QByteArray("\x1e\x32\x7e"), QStringLiteral("off line: paper end")},
            {"cover open", QByteArray("\x1e\x16\x12"), QStringLiteral("off line: cover open")},
            {"off line", QByteArray("\x1e\x12\x12"), QStringLiteral("put it on line")}};
        for (const char* op : {"nv send", "nv print", "nv clear", "download"}) {
            for (const auto& [state, status, said] : states)
                QTest::addRow("%s, %s", op, state) << QString::fromLatin1(op) << status << said;
        }
    }

    void notReadyPrinterIsNotWrittenTo()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, status);
        QFETCH(QString, said);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.answers = {{QByteArray("\x10\x04\x01"), status.left(1)},
                           {QByteArray("\x10\x04\x02"), status.mid(1, 1)},
                           {QByteArray("\x10\x04\x04"), status.mid(2, 1)}};
        LoopbackPrinter printer(options);
        MainFixture f;
        useLan(f, printer.port());
        f.state().AppSettings.AskPrinterState = true;
        f.state().AppSettings.BusyTiming = 3;
        // The printer's answers take real time to come.
        f.clock.realPolls = true;
        run(f, operation(op));

        QVERIFY(printer.waitForClosed(1));
        // The questions, and not a byte of the operation.
        const QByteArray questions("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9);
        for (const QByteArray& connection : printer.connections())
            QCOMPARE(connection, questions);
        bool told = false;
        for (const auto& question : f.messages.asked())
            told = told || question.text.contains(said, Qt::CaseInsensitive);
        QVERIFY2(told, qPrintable(f.messages.asked().isEmpty() ? QStringLiteral("nothing asked")
                                                               : f.messages.asked().last().text));
    }

    // A printer whose buffer is full says XOFF as the connection opens, in the middle of the data or
    // between the batch and its NV print. Nothing but the state questions goes out until its XON;
    // one after half a second lets the operation end as it should. Without one, an operation held
    // from the start fails within the timing and says the printer held the data back. A batch the
    // program handed to the system before the XOFF came may end either way, truly told.
    void xoffHoldsEveryOperation_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("xonAfterMs"); // 0: never
        for (const char* op : {"nv send", "nv print", "nv clear", "download"}) {
            QStringList whens{"at connect", "mid-data"};
            if (QByteArray(op) == "nv send")
                whens << "before the NV print";
            for (const QString& when : whens) {
                for (const int xonAfterMs : {500, 0})
                    QTest::addRow("%s, %s, %s", op, qPrintable(when), xonAfterMs ? "XON after 0.5 s" : "no XON")
                        << QString::fromLatin1(op) << when << xonAfterMs;
            }
        }
    }

    void xoffHoldsEveryOperation()
    {
        QFETCH(QString, op);
        QFETCH(QString, when);
        QFETCH(int, xonAfterMs);
        const Operation operation = ::operation(op);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.realTimeAnswer = 0x12; // on line, cover closed, paper present
        LoopbackPrinter printer(options);
        const qint64 questions = 9; // DLE EOT 1, 2 and 4 on each connection
        XoffRelay::Options relay;
        if (when == u"mid-data")
            relay.xoffAfter = questions + operation.connections.first().size() / 2;
        if (when == u"before the NV print")
            relay.firstHeld = 1;
        relay.xonAfter = std::chrono::milliseconds(xonAfterMs);
        XoffRelay holder(printer.port(), relay);
        MainFixture f;
        useLan(f, holder.port());
        f.state().AppSettings.AskPrinterState = true;
        f.state().AppSettings.BusyTiming = 1;
        f.clock.realPolls = true;
        run(f, operation);
        QVERIFY(holder.waitForQuiet(std::chrono::seconds(10)));

        QVERIFY(holder.xoffSaid());
        QCOMPARE(holder.bytesWhileHeld(), 0);
        qint64 all = 0;
        for (const QByteArray& connection : operation.connections)
            all += questions + connection.size();
        bool heldSaid = false;
        for (const auto& question : f.messages.asked())
            heldSaid = heldSaid || question.text.contains(QStringLiteral("held the data back"));
        const bool ok = f.main().statusText() == operation.done;
        if (xonAfterMs > 0 || (when == u"mid-data" && ok)) {
            QVERIFY2(ok, qPrintable(f.main().statusText()));
            QVERIFY(!heldSaid);
            QCOMPARE(holder.received(), all);
            QCOMPARE(printer.received().size(), all);
        } else {
            QVERIFY2(!ok, qPrintable(f.main().statusText()));
            QVERIFY2(heldSaid, qPrintable(f.messages.asked().isEmpty() ? QStringLiteral("nothing asked")
                                                                       : f.messages.asked().last().text));
        }
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("status");
        QTest::newRow("cancel at the question") << "cancel"
                                                << "Print was canceled.";
        QTest::newRow("channel cannot be opened") << "closed port"
                                                  << "It was failed to send the data.";
        QTest::newRow("printer drops the connection") << "drop"
                                                      << "It was failed to send the data.";
        QTest::newRow("download to the output file") << "download file"
                                                     << "NV BitImage data was sent.";
        QTest::newRow("download over LAN") << "download lan"
                                           << "Send the DownLoad BitImage data";
        QTest::newRow("download to a serial port") << "download serial"
                                                   << "NV BitImage data was sent.";
        QTest::newRow("DSR missing at open") << "no dsr"
                                             << "It was failed to send the data.";
        QTest::newRow("DSR drops during the batch") << "dsr drops"
                                                    << "It was failed to send the data.";
        QTest::newRow("NV print fails after a complete batch") << "print fails"
                                                               << "It was failed to send the data.";
    }

    void outcomes()
    {
        QFETCH(QString, how);
        QFETCH(QString, status);
        LoopbackPrinter::Options options;
        if (how == u"drop") {
            options.closeAfter = 1000;
            options.bytesPerRound = 512;
        }
        LoopbackPrinter printer(options);
        PtyPair line;
        FakeModemLines modem;
        MainFixture f;
        f.main().printerLink().channel().setModemLines(&modem);
        // Enough to outlast the printer that drops the connection; small enough for a pty's buffer.
        const BitImage dots = how == u"drop" ? numbered(832, 192) : numbered(64, 48);
        registerFile(f, QStringLiteral("LOGO"), dots);
        useLan(f, printer.port());
        if (how == u"cancel")
            f.messages.setNextAnswer(QMessageBox::Cancel);
        if (how == u"closed port")
            f.state().AppSettings.LanSendPort = LoopbackPrinter::closedPort();
        const bool serialNv = how == u"no dsr" || how == u"dsr drops" || how == u"print fails";
        if (serialNv) {
            f.state().AppSettings.IfType = 1;
            f.state().AppSettings.AskPrinterState = false;
            f.state().AppSettings.ComDevice[0] = line.slaveName();
        }
        if (how == u"no dsr")
            modem.dsr = false;
        bool batchShown = false;
        WhenDialogOpens<DlgNVPrn> batch([&](DlgNVPrn* d) {
            batchShown = true;
            // Column 5 waits for a DSR that does not come back.
            if (how == u"dsr drops") {
                QObject::connect(f.ui().PrBar, &QProgressBar::valueChanged, d, [&modem](int value) {
                    if (value == 5)
                        modem.dsr = false;
                });
            }
            // The printer goes off line once it has taken the whole batch.
            if (how == u"print fails")
                QObject::connect(d, &QDialog::finished, d, [&modem] { modem.dsr = false; });
        });
        if (how.startsWith(u"download")) {
            f.trigger("SetDLBI");
            f.trigger("SetBIMode3");
            f.state().AppSettings.OutputToFile = how == u"download file";
            if (how == u"download serial") {
                f.state().AppSettings.IfType = 1;
                f.state().AppSettings.AskPrinterState = false;
                f.state().AppSettings.ComDevice[0] = line.slaveName();
            }
        }

        f.trigger("FileOutput");

        QCOMPARE(f.main().statusText(), status);
        QCOMPARE(f.main().cursor().shape(), Qt::ArrowCursor);
        QVERIFY(f.ui().PrBar->isHidden());
        if (how == u"download file")
            QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), downloadBytes(dots, 3));
        if (how == u"download lan") {
            QVERIFY(printer.waitForClosed(1));
            QCOMPARE(printer.received(), downloadBytes(dots, 3));
        }
        if (how == u"download serial")
            QCOMPARE(line.readAll(), downloadBytes(dots, 3));
        if (how == u"closed port")
            QCOMPARE(f.messages.asked().last().title, QStringLiteral("LAN ERROR!"));
        if (how == u"drop") {
            QCOMPARE(printer.connectionCount(), 1);
            const auto& asked = f.messages.asked();
            QVERIFY(std::any_of(asked.begin(), asked.end(), [](const MessageBoxFacade::Question& q) {
                return q.title == QStringLiteral("LAN ERROR!") && q.text.startsWith(QStringLiteral("Err Code="));
            }));
        }
        if (how == u"no dsr") {
            QVERIFY(!batchShown);
            QCOMPARE(line.readAll(), QByteArray());
        }
        // Header, record header and columns 0 to 4 at most: what the port still held when DSR
        // dropped is discarded, so nothing past column 4 and no NV print reaches the line.
        if (how == u"dsr drops") {
            const QByteArray sent = line.readAll();
            QVERIFY(("\x1c\x71\x01" + record(dots)).left(3 + 4 + 5 * 6).startsWith(sent));
        }
        if (how == u"print fails") // the whole batch, nothing of the print
            QCOMPARE(line.readAll(), "\x1c\x71\x01" + record(dots));
        f.main().printerLink().channel().setModemLines(nullptr);
    }

    void pacing_data()
    {
        // What runs, where to, and its fixed waits in order (LAN connection rounds of 100 ms left out).
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QList<int>>("waits");
        // Open, between the notice and the key, close.
        QTest::newRow("NV clear over LAN") << "clear"
                                           << "lan" << QList<int>{500, 500, 1000};
        QTest::newRow("NV clear over serial") << "clear"
                                              << "serial" << QList<int>{200, 500};
        QTest::newRow("NV clear to a parallel device") << "clear"
                                                       << "parallel" << QList<int>{200, 500};
        // Open, before the header, close, after closing.
        QTest::newRow("download over LAN") << "download"
                                           << "lan" << QList<int>{500, 500, 1000, 500};
        QTest::newRow("download over serial") << "download"
                                              << "serial" << QList<int>{200, 500, 500};
        QTest::newRow("download to a parallel device") << "download"
                                                       << "parallel" << QList<int>{200, 500, 500};
        // Open, after the header, around the record, after line 20, after the entry, end of batch,
        // dialog, after closing: the waits of the interface chosen, though the bytes go to the file.
        QTest::newRow("NV batch to the output file, LAN chosen")
            << "nv"
            << "file lan" << QList<int>{200, 2000, 300, 300, 300, 500, 3000, 2000, 200};
        QTest::newRow("NV batch to the output file, serial chosen")
            << "nv"
            << "file serial" << QList<int>{200, 2000, 1000, 1000, 3000, 2000, 200};
        // The same on a parallel device, with "Waiting Init...", then the NV print's open.
        QTest::newRow("NV batch to a parallel device")
            << "nv"
            << "parallel" << QList<int>{200, 2000, 1000, 1000, 1000, 3000, 2000, 200, 200};
    }

    void pacing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, where);
        QFETCH(QList<int>, waits);
        LoopbackPrinter printer;
        PtyPair line;
        QVERIFY(line.isValid());
        FakeModemLines modem;
        MainFixture f;
        f.main().printerLink().channel().setModemLines(&modem);
        const QString device = f.folder.filePath(QStringLiteral("lp0 device"));
        f.folder.write(QStringLiteral("lp0 device"), QByteArray());
        AppState& s = f.state();
        s.AppSettings.NVClearKey = "0123456789abcdefghi";
        s.AppSettings.ComDevice[0] = line.slaveName();
        s.AppSettings.AskPrinterState = false;
        s.AppSettings.LptDevice[0] = device;
        if (where.endsWith(u"lan"))
            useLan(f, printer.port());
        else
            s.AppSettings.IfType = where.endsWith(u"serial") ? 1 : 2;
        s.AppSettings.OutputToFile = where.startsWith(u"file");

        const BitImage dots = numbered(24, 24);
        QByteArray expected;
        QString message;
        if (operation == u"clear") {
            expected = "NV BitImage area is cleared." + QByteArray(9, '\x0a') + "\x1b\x5a" + "0123456789abcdefghi";
            f.messages.setNextAnswer(QMessageBox::Yes);
        } else if (operation == u"download") {
            putFile(f, QStringLiteral("LOGO"), dots);
            clickEntry(f, QStringLiteral("LOGO.DAT"));
            f.trigger("SetDLBI");
            expected = downloadBytes(dots, 0);
        } else {
            registerFile(f, QStringLiteral("LOGO"), dots);
            expected = "\x1c\x71\x01" + record(dots);
            if (!s.AppSettings.OutputToFile)
                expected += nvPrintBytes(1, 1);
        }
        WhenDialogOpens<DlgNVPrn> watch([&](DlgNVPrn* d) {
            auto* label = d->findChild<QLabel*>(QStringLiteral("LblMessage"));
            QObject::connect(d, &QDialog::finished, label, [&message, label] { message = label->text(); });
        });
        f.clock.sleeps.clear();

        f.trigger(operation == u"clear" ? "FileNVBIClear" : "FileOutput");

        QCOMPARE(without(f.clock.sleeps, 100), waits);
        QByteArray received;
        if (s.AppSettings.OutputToFile) {
            received = f.folder.read(QStringLiteral("Output.Bin"));
        } else if (where == u"lan") {
            QVERIFY(printer.waitForClosed(1));
            received = printer.received();
        } else if (where == u"serial") {
            received = line.readAll();
        } else {
            received = f.folder.read(QStringLiteral("lp0 device"));
        }
        QCOMPARE(received, expected);
        if (operation == u"nv")
            QCOMPARE(message,
                     where == u"parallel" ? QStringLiteral("Waiting Init...") : QStringLiteral("Now Printing..."));
        QVERIFY(!s.SendError);
        f.main().printerLink().channel().setModemLines(nullptr);
    }

    void downloadBarWaitsForTheHeader_data()
    {
        QTest::addColumn<bool>("dsrDrops"); // before the header: it times out
        QTest::newRow("header times out") << true;
        QTest::newRow("header goes out") << false;
    }

    void downloadBarWaitsForTheHeader()
    {
        QFETCH(bool, dsrDrops);
        PtyPair line;
        QVERIFY(line.isValid());
        FakeModemLines modem;
        MainFixture f;
        f.main().printerLink().channel().setModemLines(&modem);
        f.state().AppSettings.IfType = 1;
        f.state().AppSettings.AskPrinterState = false;
        f.state().AppSettings.ComDevice[0] = line.slaveName();
        f.state().AppSettings.BusyTiming = 5;
        const BitImage dots = numbered(64, 48);
        putFile(f, QStringLiteral("LOGO"), dots);
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.trigger("SetDLBI");
        QProgressBar* bar = f.ui().PrBar;
        bar->setValue(37); // what an earlier command left
        bool shownAtAWait = false;
        bool hiddenWhileSending = false;
        // The wait before the header is the only 500 ms wait before it.
        bool headerDue = false;
        f.clock.onSleep = [&](int ms) {
            shownAtAWait = shownAtAWait || !bar->isHidden();
            if (ms == 500 && !headerDue) {
                headerDue = true;
                modem.dsr = !dsrDrops;
            }
        };
        f.clock.onPoll = [&] { shownAtAWait = shownAtAWait || !bar->isHidden(); };
        connect(bar, &QProgressBar::valueChanged, this,
                [&](int value) { hiddenWhileSending = hiddenWhileSending || (value > 0 && bar->isHidden()); });

        f.trigger("FileOutput");

        QVERIFY(headerDue);
        QVERIFY(bar->isHidden());
        if (dsrDrops) {
            QVERIFY(!f.clock.polls.isEmpty()); // the time-out was waited out
            QVERIFY(!shownAtAWait);
            QCOMPARE(line.readAll(), QByteArray());
            QCOMPARE(f.main().statusText(), QStringLiteral("It was failed to send the data."));
        } else {
            QVERIFY(!hiddenWhileSending);
            QCOMPARE(line.readAll(), downloadBytes(dots, 0));
            QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage data was sent."));
        }
        f.main().printerLink().channel().setModemLines(nullptr);
    }

    // The largest bit image goes out in the graphics set, in bands of 255 rows.
    void downloadOfTheLargestImage()
    {
        MainFixture f;
        const BitImage dots = numbered(832, 2000);
        putFile(f, QStringLiteral("HUGE"), dots);
        clickEntry(f, QStringLiteral("HUGE.DAT"));
        f.trigger("SetDLBI");
        f.trigger("SetGraphicsCommands");
        f.state().AppSettings.OutputToFile = true;
        f.clock.sleeps.clear();
        f.trigger("FileOutput");
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), rasterBytes(dots, 0));
        QCOMPARE(f.clock.sleeps, (QList<int>{200, 500, 500}));
    }

    // GS * defines at most 255 x 48 units of 8 x 8 dots and 1536 in all, as printer makers'
    // references give it; a printer ignores a larger image and feeds blank paper. The bit image
    // set refuses one before anything is opened, saying what to do.
    void downloadLargerThanGsStarTakesIsRefused_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("units"); // empty: sent
        QTest::newRow("576 x 232, 2088 units") << 576 << 232 << QStringLiteral("72 x 29 = 2088");
        QTest::newRow("264 x 376, 1551 units") << 264 << 376 << QStringLiteral("33 x 47 = 1551");
        QTest::newRow("24 x 392, 49 units down") << 24 << 392 << QStringLiteral("3 x 49 = 147");
        QTest::newRow("832 x 2000, the largest bit image") << 832 << 2000 << QStringLiteral("104 x 250 = 26000");
        QTest::newRow("256 x 384, 1536 units: the most") << 256 << 384 << QString();
        QTest::newRow("832 x 112, 1456 units") << 832 << 112 << QString();
    }

    void downloadLargerThanGsStarTakesIsRefused()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, units);
        LoopbackPrinter printer;
        MainFixture f;
        const BitImage dots = numbered(width, height);
        putFile(f, QStringLiteral("LOGO"), dots);
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.trigger("SetDLBI");
        useLan(f, printer.port());
        f.messages.clearAsked();
        f.clock.sleeps.clear();
        f.trigger("FileOutput");
        const auto& asked = f.messages.asked();
        if (units.isEmpty()) {
            QCOMPARE(asked.constFirst().text, QStringLiteral("Is Printer ready?"));
            QVERIFY(printer.waitForClosed(1));
            QCOMPARE(printer.received(), downloadBytes(dots, 0));
            return;
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.constFirst().title, QStringLiteral("Download BitImage"));
        QCOMPARE(asked.constFirst().icon, QMessageBox::Warning);
        QCOMPARE(asked.constFirst().text,
                 QStringLiteral("A download bit image of %1 x %2 dots is %3 units of 8 x 8 dots; GS * takes at most "
                                "255 units across, 48 down (384 dots) and 1536 in all, and a printer ignores a larger "
                                "one.\n\nNothing was sent. Make the image smaller (Set > BitImage Size, Edit > "
                                "Reduction), or choose Set > Printer Commands > Graphics (GS ( L, GS v 0), which "
                                "prints it with GS v 0.")
                     .arg(width)
                     .arg(height)
                     .arg(units));
        QCOMPARE(f.main().statusText(), QStringLiteral("It was failed to send the data."));
        // Not even a connection: the channel's wait before connecting never came.
        QVERIFY(!f.clock.sleeps.contains(500));
        QTest::qWait(200);
        QCOMPARE(printer.connectionCount(), 0);
        QCOMPARE(printer.received(), QByteArray());
    }

    // The image GS * cannot take prints whole in the graphics set: the virtual printer, fed what
    // the printer received, prints every dot of it.
    void downloadTooLargeForGsStarPrintsInTheGraphicsSet()
    {
        LoopbackPrinter printer;
        MainFixture f;
        const BitImage dots = numbered(576, 232);
        putFile(f, QStringLiteral("LOGO"), dots);
        clickEntry(f, QStringLiteral("LOGO.DAT"));
        f.trigger("SetDLBI");
        f.trigger("SetGraphicsCommands");
        useLan(f, printer.port());
        f.messages.clearAsked();
        f.trigger("FileOutput");
        QCOMPARE(f.messages.asked().size(), 1); // "Is Printer ready?" only
        QVERIFY(printer.waitForClosed(1));
        QCOMPARE(printer.received(), rasterBytes(dots, 0));

        const StreamRun run = printStream(printer.received(), 576);
        QCOMPARE(run.receipts.size(), 1);
        const QStringList paper = art(run.receipts.constFirst().image);
        // Two line feeds of 30 dots above the image, eight below it.
        QCOMPARE(paper.size(), 60 + 232 + 240);
        const QString difference = artDifference(paper, graphicsDownloadArt(dots));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void downloadShowsBytesAndTimeLeft_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("output file") << "file";
        QTest::newRow("serial") << "serial";
    }

    // Beside the main window's bar: the download's bytes of the total and the time left, which is
    // the wait after the channel closes and, on a serial line, the wire time of the bytes to go.
    void downloadShowsBytesAndTimeLeft()
    {
        QFETCH(QString, where);
        PtyPair line;
        QVERIFY(line.isValid());
        FakeModemLines modem;
        MainFixture f;
        f.main().printerLink().channel().setModemLines(&modem);
        f.state().AppSettings.ComDevice[0] = line.slaveName();
        f.state().AppSettings.AskPrinterState = false; // the line answers nothing
        f.state().AppSettings.OutputToFile = where == u"file";
        const BitImage dots = numbered(64, 48);
        putFile(f, QStringLiteral("DL"), dots);
        clickEntry(f, QStringLiteral("DL.DAT"));
        f.trigger("SetDLBI");
        QLabel* label = f.ui().StatusSend;
        QStringList texts;
        connect(f.ui().PrBar, &QProgressBar::valueChanged, this, [&] {
            if (label->isVisible() && (texts.isEmpty() || texts.last() != label->text()))
                texts << label->text();
        });

        f.trigger("FileOutput");

        const QByteArray sent = downloadBytes(dots, 0);
        QCOMPARE(where == u"file" ? f.folder.read(QStringLiteral("Output.Bin")) : line.readAll(), sent);
        QVERIFY(label->isHidden());
        QVERIFY(texts.size() >= 64);
        // 19200 baud, 8N1: 10 bits a byte; the 500 ms after closing are still to come throughout.
        const double msPerByte = where == u"serial" ? 10000.0 / 19200 : 0;
        auto shown = [&](qint64 done) {
            const qint64 left = 500 + qint64(std::ceil((sent.size() - done) * msPerByte));
            return QStringLiteral("%1 of %2 bytes, about %3 s left")
                .arg(QLocale(QLocale::English).toString(done), QLocale(QLocale::English).toString(sent.size()))
                .arg((left + 999) / 1000);
        };
        QCOMPARE(texts.first(), shown(4 + 6)); // the header and the first column have gone
        QVERIFY(texts.contains(shown(4 + 6 * 32)));
        QCOMPARE(texts.last(), shown(4 + 6 * 64));
        f.main().printerLink().channel().setModemLines(nullptr);
    }

    // ---- Misbehaving printers ------------------------------------------------------------

    // A printer that reads part of a job and closes, stops reading, resets the connection as
    // the program closes it, or reads slowly but steadily. Success only when it read every byte;
    // a steady reader never fails.
    void everyOperationIsDoneOnlyWhenThePrinterTookIt_data()
    {
        using B = LoopbackPrinter::Options::Behaviour;
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("ok");
        for (const QString name : {"nv send", "nv print", "nv clear", "download"}) {
            const qint64 size = operation(name).connections.constFirst().size();
            const QByteArray row = name.toUtf8() + ": ";
            for (const qint64 n : {qint64(0), qint64(1), size / 2, size - 1, size})
                QTest::newRow(row + "reads " + QByteArray::number(n) + " then closes")
                    << name << int(B::ReadThenClose) << n << (n == size);
            QTest::newRow(row + "resets as the program closes")
                << name << int(B::ResetWhenClosed) << qint64(0) << false;
            QTest::newRow(row + "reads slowly") << name << int(B::ReadSlowly) << qint64(0) << true;
            // What the printer's buffers hold whole the network cannot tell from what it read.
            if (size > 10000)
                QTest::newRow(row + "stops reading") << name << int(B::StopReading) << qint64(1000) << false;
        }
    }

    void everyOperationIsDoneOnlyWhenThePrinterTookIt()
    {
        QFETCH(QString, name);
        QFETCH(int, behaviour);
        QFETCH(qint64, limit);
        QFETCH(bool, ok);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour(behaviour);
        options.limit = limit;
        options.receiveBuffer = 2048;
        // 6 KB a second: the jobs larger than the buffers take longer than the timing.
        options.bytesPerRound = 300;
        options.readRound = 50ms;
        LoopbackPrinter printer(options);
        MainFixture f;
        f.clock.realPolls = true;
        // A printer that has not even taken the connection when the job is all acknowledged (its
        // system holds it) resets it whenever it gets round to closing: the closing wait watches
        // as long as the program's does, so that a busy machine does not hide the reset.
        if (!ok)
            f.clock.realWatch = 1000ms;
        useLan(f, printer.port());
        f.state().AppSettings.BusyTiming = 1;
        const Operation op = operation(name);

        run(f, op);

        const QString status = f.main().statusText();
        QCOMPARE(status == op.done, ok);
        if (ok) {
            QVERIFY(printer.waitForClosed(int(op.connections.size())));
            QCOMPARE(printer.connections(), op.connections);
        } else {
            QVERIFY2(status.startsWith(QStringLiteral("It was failed")), qPrintable(status));
        }
    }

    // ---- Failures told to the operator ----------------------------------------------------

    // Each failure over LAN is one box that names the printer's address, says what happened and
    // what to check. Where the socket's own "LAN ERROR!" box comes, it carries the plain words
    // and the operation adds none; the status line never says "Connected" while the program
    // waits for an answer.
    void lanFailuresAreToldOnceInPlainWords_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("status");
        const QString statusFailed = QStringLiteral("It was failed to read the printer status.");
        const QString sendFailed = QStringLiteral("It was failed to send the data.");
        const QString refused =
            QStringLiteral("No printer answers at 127.0.0.1 port %1. Is it switched on and connected?");
        QTest::newRow("status, printer off") << "off"
                                             << "status"
                                             << "LAN ERROR!"
                                             << "Err Code= 0  Connection refused" << refused << statusFailed;
        QTest::newRow("status, printer silent")
            << "silent"
            << "status"
            << "Printer Status"
            << "The printer at 127.0.0.1 port %1 did not answer within 2 seconds. Is it switched on and on line "
               "(cover closed, paper in)?"
            << "" << statusFailed;
        QTest::newRow("status, answer cut short by a close")
            << "closes"
            << "status"
            << "Printer Status"
            << "The printer at 127.0.0.1 port %1 closed the connection before it answered. Switch it off and on, "
               "then try again."
            << "" << statusFailed;
        QTest::newRow("nv print, printer off") << "off"
                                               << "nv print"
                                               << "LAN ERROR!"
                                               << "Err Code= 0  Connection refused" << refused << sendFailed;
        QTest::newRow("nv send, printer takes nothing")
            << "stops"
            << "nv send"
            << "Send the Bit Image data"
            << "The printer at 127.0.0.1 port %1 took no data for 2 seconds. Is it out of paper, is its cover "
               "open, or is it off line?"
            << "" << sendFailed;
    }

    void lanFailuresAreToldOnceInPlainWords()
    {
        QFETCH(QString, printer);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QString, status);
        using B = LoopbackPrinter::Options::Behaviour;
        LoopbackPrinter::Options options;
        options.behaviour = printer == u"silent"   ? B::Answering
                            : printer == u"closes" ? B::ReadThenClose
                                                   : B::StopReading;
        options.limit = printer == u"closes" ? 3 : 1000; // the first question; a little of the job
        options.receiveBuffer = 2048;
        LoopbackPrinter running(options);
        const quint16 port = printer == u"off" ? LoopbackPrinter::closedPort() : running.port();
        MainFixture f;
        f.clock.realPolls = true;
        useLan(f, port);
        f.state().AppSettings.BusyTiming = 2;
        QStringList waitingLines;
        f.clock.onPoll = [&] { waitingLines.append(f.main().statusText()); };
        f.messages.clearAsked();

        if (name == u"status") {
            f.trigger("FilePrinterStatus");
        } else if (name == u"nv print") {
            run(f, operation(name));
        } else {
            registerFile(f, QStringLiteral("LOGO"), numbered(832, 192));
            f.messages.setNextAnswer(QMessageBox::Ok); // is the printer ready?
            f.trigger("FileOutput");
        }

        QList<MessageBoxFacade::Question> told;
        for (const MessageBoxFacade::Question& asked : f.messages.asked())
            if (asked.buttons == QMessageBox::Ok) // a notice, not a question
                told.append(asked);
        QCOMPARE(told.size(), 1);
        MessageBoxFacade::Question box = told.first();
        // A close may reach the socket before the channel's own read sees it: then the socket's
        // box tells it, with the same plain words.
        if (printer == u"closes" && box.title == u"LAN ERROR!") {
            QVERIFY2(box.text.startsWith(QStringLiteral("Err Code=")), qPrintable(box.text));
            box.text = std::exchange(box.informativeText, {});
            box.title = title;
        }
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, text.contains(u"%1") ? text.arg(port) : text);
        QCOMPARE(box.informativeText, plain.isEmpty() ? QString() : plain.arg(port));
        QCOMPARE(f.main().statusText(), status);
        QVERIFY2(!waitingLines.contains(QStringLiteral("LAN Connected")) || name != u"status" || printer == u"off",
                 qPrintable(waitingLines.join(u'|')));
        if (printer == u"silent")
            QVERIFY(waitingLines.contains(
                QStringLiteral("Waiting for the answer of the printer at 127.0.0.1 port %1").arg(port)));
    }

    // ---- NV print and NV clear from the menu -----------------------------------------------

    void nvPrintRanges_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("mode");
        QTest::newRow("5 to 3") << 5 << 3 << 0;
        QTest::newRow("12 to 12") << 12 << 12 << 0;
        QTest::newRow("10 in double height") << 10 << 10 << 2;
        QTest::newRow("1 to 20 quadruple") << 1 << 20 << 3;
    }

    void nvPrintRanges()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, mode);
        MainFixture f;
        f.state().AppSettings.OutputToFile = true;
        f.trigger(QStringLiteral("SetBIMode%1").arg(mode).toLatin1().constData());
        QString focused;
        WhenDialogOpens<DlgNVOut> range([&](DlgNVOut* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Print of NV BitImage"));
            auto* start = d->findChild<QComboBox*>(QStringLiteral("CboNVOutS"));
            auto* end = d->findChild<QComboBox*>(QStringLiteral("CboNVOutE"));
            QCOMPARE(start->count(), 20);
            QCOMPARE(start->itemText(0), QStringLiteral("  1"));
            QCOMPARE(end->itemText(19), QStringLiteral(" 20"));
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            start->setCurrentIndex(from - 1);
            end->setCurrentIndex(to - 1);
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        });
        f.trigger("FileNVBIPrint");
        QVERIFY(range.seen());
        QCOMPARE(focused, QStringLiteral("CboNVOutS"));
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), nvPrintBytes(from, to, char(mode)));
        QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage print was sent."));
        QVERIFY(f.state().DialogResult.isEmpty());
    }

    void nvPrintCancelled()
    {
        MainFixture f;
        f.state().AppSettings.OutputToFile = true;
        WhenDialogOpens<DlgNVOut> range([](DlgNVOut* d) { QTest::keyClick(d, Qt::Key_Escape); });
        f.trigger("FileNVBIPrint");
        QVERIFY(range.seen());
        QVERIFY(!f.folder.exists(QStringLiteral("Output.Bin")));
        QCOMPARE(f.main().statusText(), QStringLiteral("Print of NV BitImage"));
    }

    void nvClearSendsTheNoticeThenTheKey()
    {
        MainFixture f;
        f.state().AppSettings.OutputToFile = true;
        f.state().AppSettings.NVClearKey = "0123456789abcdefghi";
        // The question comes first, No is its default: taken, nothing goes out.
        f.trigger("FileNVBIClear");
        QCOMPARE(f.messages.asked().size(), 1);
        const auto asked = f.messages.asked().constFirst();
        QCOMPARE(asked.text, QStringLiteral("Clear all NV bit images in the printer?"));
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.defaultButton, QMessageBox::No);
        QVERIFY(!f.folder.exists(QStringLiteral("Output.Bin")));
        QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage clear was canceled."));

        f.clock.sleeps.clear();
        f.messages.setNextAnswer(QMessageBox::Yes);
        f.trigger("FileNVBIClear");
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")),
                 "NV BitImage area is cleared." + QByteArray(9, '\x0a') + "\x1b\x5a" + "0123456789abcdefghi");
        QCOMPARE(f.clock.sleeps, (QList<int>{200, 500}));
        QCOMPARE(f.main().statusText(), QStringLiteral("Clear data for NV BitImage was sent."));
        // The key is the printer's secret: never on screen.
        QVERIFY(!f.main().findChild<QLabel*>(QStringLiteral("StatusPanel")) ||
                !f.main().statusText().contains(QStringLiteral("0123456789")));
    }

    void nvClearOverAClosedPortFails()
    {
        MainFixture f;
        useLan(f, LoopbackPrinter::closedPort());
        f.messages.setNextAnswer(QMessageBox::Yes);
        f.trigger("FileNVBIClear");
        QCOMPARE(f.main().statusText(), QStringLiteral("It was failed to sent the data."));
    }

    // ---- The whole job, on the real clock -------------------------------------------------

    void pictureToPrinterOverLan()
    {
        LoopbackPrinter printer;
        SystemClock clock;
        TestWorkFolder folder;
        MessageBoxFacade messages;
        messages.setScripted(true);
        FileDialogFacade fileDialog;
        fileDialog.setScripted(true);
        AppState state;
        Services services{folder.path(), clock, messages, fileDialog};
        Main main(state, services);
        QVERIFY(main.startUp());
        main.findChild<QTimer*>(QStringLiteral("TmrStart"))->stop();
        main.show();
        useLanState(state, printer.port());

        const QString picture = folder.filePath(QStringLiteral("shop logo.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(64, 40), picture, "png"));
        fileDialog.setNextFileName(picture);
        main.findChild<QAction*>(QStringLiteral("FileOpen"))->trigger();
        WhenDialogOpens<DlgSave> save([](DlgSave* d) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
            name->setText(QStringLiteral("SHOP"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        main.findChild<QAction*>(QStringLiteral("FileSaveNew"))->trigger();
        QVERIFY(save.seen());
        QTest::mouseClick(main.ui().CmdAddFile, Qt::LeftButton);
        main.findChild<QAction*>(QStringLiteral("FileOutput"))->trigger();

        const BitImageReadResult file = ReadBitImageFile(folder.filePath(QStringLiteral("SHOP.DAT")));
        QVERIFY(file.ok());
        QVERIFY(printer.waitForClosed(2));
        const QList<QByteArray> connections = printer.connections();
        QCOMPARE(connections.size(), 2);
        QVERIFY(connections[0] == "\x1c\x71\x01" + record(file.data.dots));
        QCOMPARE(connections[1], nvPrintBytes(1, 1));
        QCOMPARE(main.statusText(), QStringLiteral("NV BitImage print was sent."));
        main.hide();
    }

private:
    static void useLanState(AppState& state, quint16 port)
    {
        state.AppSettings.AskPrinterState = false;
        state.AppSettings.IfType = 3;
        state.AppSettings.LanIp = {127, 0, 0, 1};
        state.AppSettings.LanSendPort = port;
    }
};

QTEST_MAIN(TestTransferCommands)
#include "tst_transfercommands.moc"
