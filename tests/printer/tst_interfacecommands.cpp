#include "DialogDriver.h"
#include "LoopbackPrinter.h"
#include "MainFixture.h"
#include "SettingsWith.h"

#include "printer/link/DlgIFSet.h"
#include "printer/link/PrinterLinkCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

namespace {

template <typename Widget> Widget* child(QWidget* parent, const QString& name)
{
    auto* found = parent->findChild<Widget*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

void click(QWidget* dialog, const char* button)
{
    QTest::mouseClick(child<QPushButton>(dialog, QLatin1String(button)), Qt::LeftButton);
}

} // namespace

class TestInterfaceCommands : public QObject
{
    Q_OBJECT

    // Opens Set > Interface and runs act on the dialog, which must close it.
    static void runDialog(MainFixture& f, const std::function<void(DlgIFSet*)>& act)
    {
        WhenDialogOpens<DlgIFSet> driver(act);
        f.trigger("SetInterface");
        QVERIFY(driver.seen());
    }

private Q_SLOTS:
    void looksAsDesigned()
    {
        MainFixture f;
        runDialog(f, [](DlgIFSet* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Interface Set"));
            QCOMPARE(d->size(), QSize(392, 304)); // the designed 261, and the row of Test
            QCOMPARE(child<QComboBox>(d, "CboRBaud")->geometry(), QRect(88, 72, 100, 25));
            QCOMPARE(child<QPushButton>(d, "CmdSet")->geometry(), QRect(312, 216, 65, 33));
            QCOMPARE(child<QLineEdit>(d, "TxtIPAddr3")->geometry(), QRect(336, 152, 33, 25));
            QCOMPARE(child<QLineEdit>(d, "TxtIPAddr0")->maxLength(), 3);
            QCOMPARE(child<QLineEdit>(d, "TxtSendPort")->maxLength(), 4);
            QCOMPARE(child<QLabel>(d, "LblMsg1")->text().remove(u'&'), QStringLiteral("Baud rate"));
            QCOMPARE(child<QLabel>(d, "LblLANSendPort")->text().remove(u'&'), QStringLiteral("Send Port No."));
            QCOMPARE(child<QRadioButton>(d, "OptParallelIF")->text().remove(u'&'),
                     QStringLiteral("Parallel Interface"));
            QCOMPARE(child<QCheckBox>(d, "ChkOutFile")->text().remove(u'&'), QStringLiteral("Output to File"));
            const QStringList expectedItems{"  1,200bps", "  2,400bps", "  4,800bps",
                                            "  9,600bps", " 19,200bps", " 38,400bps"};
            auto* baud = child<QComboBox>(d, "CboRBaud");
            QStringList items;
            for (int i = 0; i < baud->count(); ++i)
                items << baud->itemText(i);
            QCOMPARE(items, expectedItems);
            QVERIFY(!baud->isEditable());
            QCOMPARE(child<QComboBox>(d, "CboCommTime")->itemText(0), QStringLiteral("  5s"));
            QCOMPARE(child<QComboBox>(d, "CboPPort")->itemText(2), QStringLiteral(" LPT3:"));
            // Which device each port is on this machine.
            QCOMPARE(child<QComboBox>(d, "CboRPort")->itemData(1, Qt::ToolTipRole).toString(),
                     QStringLiteral("/dev/ttyS1"));
            click(d, "CmdCancel");
        });
    }

    void closedListsShowWholeItems()
    {
        MainFixture f;
        QStringList cut;
        runDialog(f, [&cut](DlgIFSet* d) {
            const auto boxes = d->findChildren<QComboBox*>();
            QVERIFY(boxes.size() >= 8);
            for (QComboBox* box : boxes) {
                // Where the closed list draws its text, as the style lays it out.
                QStyleOptionComboBox option;
                option.initFrom(box);
                option.editable = false;
                const QRect field =
                    box->style()
                        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                        .adjusted(1, 0, -1, 0);
                for (int i = 0; i < box->count(); ++i) {
                    const int needs = box->fontMetrics().horizontalAdvance(box->itemText(i));
                    if (needs > field.width())
                        cut << QStringLiteral("%1 \"%2\" needs %3 of %4")
                                   .arg(box->objectName(), box->itemText(i))
                                   .arg(needs)
                                   .arg(field.width());
                }
            }
            click(d, "CmdCancel");
        });
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    void opensOnTheSettings_data()
    {
        QTest::addColumn<SettingsRecord>("settings");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("timing");
        QTest::addColumn<bool>("outputToFile");

        QTest::newRow("defaults") << SettingsRecord{} << "OptSerialIF" << 4 << 1 << false;
        QTest::newRow("38400") << settingsWith([](auto& r) { r.ComBaud = 38400; }) << "OptSerialIF" << 5 << 1 << false;
        QTest::newRow("unknown baud rate")
            << settingsWith([](auto& r) { r.ComBaud = 57600; }) << "OptSerialIF" << 4 << 1 << false;
        QTest::newRow("timing 7 shows 10s")
            << settingsWith([](auto& r) { r.BusyTiming = 7; }) << "OptSerialIF" << 4 << 1 << false;
        QTest::newRow("timing 30") << settingsWith([](auto& r) { r.BusyTiming = 30; }) << "OptSerialIF" << 4 << 4
                                   << false;
        QTest::newRow("parallel") << settingsWith([](auto& r) { r.IfType = 2; }) << "OptParallelIF" << 4 << 1 << false;
        QTest::newRow("LAN, output to file") << settingsWith([](auto& r) {
            r.IfType = 3;
            r.OutputToFile = true;
        }) << "OptLANIF" << 4 << 1 << true;
    }

    void opensOnTheSettings()
    {
        QFETCH(SettingsRecord, settings);
        QFETCH(QString, option);
        QFETCH(int, baud);
        QFETCH(int, timing);
        QFETCH(bool, outputToFile);
        MainFixture f;
        f.state().AppSettings = settings;
        runDialog(f, [&](DlgIFSet* d) {
            QVERIFY(child<QRadioButton>(d, option)->isChecked());
            QCOMPARE(d->focusWidget(), child<QRadioButton>(d, option));
            QCOMPARE(child<QComboBox>(d, "CboRBaud")->currentIndex(), baud);
            QCOMPARE(child<QComboBox>(d, "CboCommTime")->currentIndex(), timing);
            QCOMPARE(child<QCheckBox>(d, "ChkOutFile")->isChecked(), outputToFile);
            QCOMPARE(child<QLineEdit>(d, "TxtIPAddr0")->text(), QString::number(settings.LanIp[0]));
            QCOMPARE(child<QLineEdit>(d, "TxtSendPort")->text(), QString::number(settings.LanSendPort));
            click(d, "CmdCancel");
        });
        QCOMPARE(f.state().AppSettings, settings);
        QCOMPARE(f.main().statusText(), QStringLiteral("Interface set was canceled."));
    }

    void setChecksAndStores_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<int>("storedPart");
        QTest::addColumn<int>("storedPort");

        const QString addressError = QStringLiteral("IP address Error!");
        const QString portError = QStringLiteral("Send Port Error!");
        QTest::newRow("256") << "256"
                             << "9100" << addressError << 0 << 0;
        QTest::newRow("negative part") << "-1"
                                       << "9100" << addressError << 0 << 0;
        QTest::newRow("empty part counts as 0") << ""
                                                << "9100" << QString() << 0 << 9100;
        QTest::newRow("letters count as 0") << "ab"
                                            << "9100" << QString() << 0 << 9100;
        QTest::newRow("255") << "255"
                             << "9100" << QString() << 255 << 9100;
        QTest::newRow("2.5 rounds to even") << "2.5"
                                            << "9100" << QString() << 2 << 9100;
        QTest::newRow("port 0") << "10"
                                << "0" << portError << 0 << 0;
        QTest::newRow("port empty") << "10"
                                    << "" << portError << 0 << 0;
        QTest::newRow("port letters") << "10"
                                      << "abc" << portError << 0 << 0;
        QTest::newRow("port 9999") << "10"
                                   << "9999" << QString() << 10 << 9999;
        QTest::newRow("port 1.5 is 2") << "10"
                                       << "1.5" << QString() << 10 << 2;
        QTest::newRow("port 2.5 is 2") << "10"
                                       << "2.5" << QString() << 10 << 2;
        QTest::newRow("port -77") << "10"
                                  << "-77" << portError << 0 << 0;
        // The box takes four characters: what is typed beyond them never arrives.
        QTest::newRow("port 65536 typed is 6553") << "10"
                                                  << "65536" << QString() << 10 << 6553;
        QTest::newRow("address checked first") << "300"
                                               << "0" << addressError << 0 << 0;
    }

    void setChecksAndStores()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(int, storedPart);
        QFETCH(int, storedPort);
        MainFixture f;
        const SettingsRecord before = f.state().AppSettings;
        runDialog(f, [&](DlgIFSet* d) {
            child<QRadioButton>(d, "OptLANIF")->setChecked(true);
            child<QComboBox>(d, "CboRBaud")->setCurrentIndex(0);
            child<QLineEdit>(d, "TxtIPAddr2")->setText(address);
            child<QLineEdit>(d, "TxtSendPort")->setText(port);
            click(d, "CmdSet");
            if (d->isVisible()) {
                // Still open after the message: the operator gives up.
                click(d, "CmdCancel");
            }
        });

        if (message.isEmpty()) {
            QVERIFY(f.messages.asked().isEmpty());
            QCOMPARE(int(f.state().AppSettings.LanIp[2]), storedPart);
            QCOMPARE(f.state().AppSettings.LanSendPort, storedPort);
            QCOMPARE(f.state().AppSettings.IfType, quint8(3));
            QCOMPARE(f.state().AppSettings.ComBaud, 1200);
            QVERIFY(!f.state().DialogCancelled);
        } else {
            QCOMPARE(f.messages.asked().size(), 1);
            const auto asked = f.messages.asked().first();
            QCOMPARE(asked.title, message);
            QCOMPARE(asked.text, message == u"IP address Error!"
                                     ? QStringLiteral("IP Addr is not correct. Please reconfirm it.")
                                     : QStringLiteral("Send Port is not correct. Please reconfirm the port number."));
            QCOMPARE(asked.icon, QMessageBox::Warning);
            QCOMPARE(asked.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // Cancel after the message: everything as before.
            QCOMPARE(f.state().AppSettings, before);
            QCOMPARE(f.main().statusText(), QStringLiteral("Interface set was canceled."));
        }
    }

    // The settings file keeps its rule (one to four characters, sign and all); the dialog shows
    // what it read and Set refuses a port that cannot be one.
    void portsFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        QTest::newRow("-77") << QByteArray("LANSendPort=-77") << "-77" << true;
        QTest::newRow("0") << QByteArray("LANSendPort=0") << "0" << true;
        QTest::newRow("65536 is too long to be read") << QByteArray("LANSendPort=65536") << "9100" << false;
    }

    void portsFromTheFile()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        MainFixture f({"Quellomandrite\r\nIFType=3\r\n" + line + "\r\n"});
        QCOMPARE(QString::number(f.state().AppSettings.LanSendPort), shown);
        runDialog(f, [&](DlgIFSet* d) {
            QCOMPARE(child<QLineEdit>(d, "TxtSendPort")->text(), shown);
            click(d, "CmdSet");
            QCOMPARE(d->isVisible(), refused);
            if (d->isVisible())
                click(d, "CmdCancel");
        });
        if (refused) {
            QCOMPARE(f.messages.asked().size(), 1);
            QCOMPARE(f.messages.asked().constFirst().title, QStringLiteral("Send Port Error!"));
            QCOMPARE(f.messages.asked().constFirst().text,
                     QStringLiteral("Send Port is not correct. Please reconfirm the port number."));
            QCOMPARE(QString::number(f.state().AppSettings.LanSendPort), shown);
        } else {
            QVERIFY(f.messages.asked().isEmpty());
        }
    }

    void setUnchangedKeepsEverything()
    {
        MainFixture f;
        f.state().AppSettings.ComBaud = 38400;
        f.state().AppSettings.BusyTiming = 20;
        SettingsRecord before = f.state().AppSettings;
        runDialog(f, [](DlgIFSet* d) { click(d, "CmdSet"); });
        // Only the format text that ShowInterface derives follows the rate.
        before.ComSettings = QStringLiteral("38400,N,8,1");
        QCOMPARE(f.state().AppSettings, before);
        QVERIFY(!f.state().DialogCancelled);
    }

    void setWithLanShowsTheLine()
    {
        MainFixture f;
        runDialog(f, [](DlgIFSet* d) {
            child<QRadioButton>(d, "OptLANIF")->setChecked(true);
            click(d, "CmdSet");
        });
        QCOMPARE(f.ui().LblInterface->text(), QStringLiteral(" I/F=LAN I/F  IP=192.168.1.1 Port=9100"));
        QCOMPARE(f.ui().LblInterface->toolTip(),
                 QStringLiteral("TCP to 192.168.1.1 port 9100\nPrinter commands: Bit Image (FS q, GS *)"));
    }

    void setWithSerialHandsTheFormatToThePort()
    {
        MainFixture f;
        runDialog(f, [](DlgIFSet* d) {
            child<QComboBox>(d, "CboRPort")->setCurrentIndex(1);
            child<QComboBox>(d, "CboRBaud")->setCurrentIndex(3);
            child<QComboBox>(d, "CboRParity")->setCurrentIndex(2);
            child<QComboBox>(d, "CboRBitLength")->setCurrentIndex(0);
            child<QComboBox>(d, "CboRStopBit")->setCurrentIndex(1);
            child<QComboBox>(d, "CboRCont")->setCurrentIndex(1);
            click(d, "CmdSet");
        });
        QCOMPARE(f.ui().LblInterface->text(), QStringLiteral(" I/F=COM2:  9600,E,7,2,Xon/Xoff"));
        QCOMPARE(f.state().MSComm.Settings, QStringLiteral("9600,E,7,2"));
        QCOMPARE(f.state().MSComm.Handshaking, 1);
        QCOMPARE(f.state().MSComm.CommPort, 2);
        QCOMPARE(f.ui().LblInterface->toolTip(),
                 QStringLiteral("COM2: is /dev/ttyS1\nPrinter commands: Bit Image (FS q, GS *)"));
    }

    void outputToFileLeavesTheLine()
    {
        MainFixture f;
        const QString line = f.ui().LblInterface->text();
        runDialog(f, [](DlgIFSet* d) {
            child<QCheckBox>(d, "ChkOutFile")->setChecked(true);
            click(d, "CmdSet");
        });
        QVERIFY(f.state().AppSettings.OutputToFile);
        QCOMPARE(f.ui().LblInterface->text(), line);
        QCOMPARE(f.ui().LblInterface->toolTip(), QStringLiteral("Output to File: ") +
                                                     f.folder.filePath(QStringLiteral("Output.Bin")) +
                                                     QStringLiteral("\nPrinter commands: Bit Image (FS q, GS *)"));

        // Switched off, the tip names the printer again.
        runDialog(f, [](DlgIFSet* d) {
            child<QCheckBox>(d, "ChkOutFile")->setChecked(false);
            click(d, "CmdSet");
        });
        QCOMPARE(f.ui().LblInterface->text(), line);
        QVERIFY(!f.ui().LblInterface->toolTip().contains(QStringLiteral("Output.Bin")));
    }

    void enterSetsAndEscapeCancels()
    {
        MainFixture f;
        runDialog(f, [](DlgIFSet* d) {
            child<QRadioButton>(d, "OptParallelIF")->setChecked(true);
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(f.state().AppSettings.IfType, quint8(2));
        QCOMPARE(f.ui().LblInterface->text(), QStringLiteral(" I/F=LPT1:"));

        runDialog(f, [](DlgIFSet* d) {
            child<QRadioButton>(d, "OptSerialIF")->setChecked(true);
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(f.state().AppSettings.IfType, quint8(2));
        QVERIFY(f.state().DialogCancelled);
        QCOMPARE(f.main().statusText(), QStringLiteral("Interface set was canceled."));
    }

    void devicePathsFromTheSettingsShow()
    {
        MainFixture::Options options;
        options.settingsFile = "Quellomandrite\r\nInterface=P\r\nLPT2Device=/tmp/my printer\r\nLPTPort=2\r\n";
        MainFixture f(options);
        QCOMPARE(f.ui().LblInterface->toolTip(),
                 QStringLiteral("LPT2: is /tmp/my printer\nPrinter commands: Bit Image (FS q, GS *)"));
        runDialog(f, [](DlgIFSet* d) {
            QCOMPARE(child<QComboBox>(d, "CboPPort")->toolTip(), QStringLiteral("/tmp/my printer"));
            click(d, "CmdCancel");
        });
    }

    // Types into whichever box has the focus, as a person does.
    static void type(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

    static void typeAddress(DlgIFSet* d, const QString& address, quint16 port)
    {
        child<QRadioButton>(d, "OptLANIF")->setChecked(true);
        auto* first = child<QLineEdit>(d, "TxtIPAddr0");
        first->setFocus(Qt::TabFocusReason);
        first->selectAll();
        for (int i = 1; i < 4; ++i)
            child<QLineEdit>(d, QStringLiteral("TxtIPAddr%1").arg(i))->clear();
        type(address);
        child<QLineEdit>(d, "TxtSendPort")->setText(QString::number(port));
    }

    void testAsksThePrinterBeforeSet_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<char>("status"); // its answer to DLE EOT 1, 2 and 4
        QTest::addColumn<QString>("answer");
        QTest::newRow("ready") << "answering" << char(0x12) << "on line, paper present, cover closed.";
        QTest::newRow("off line, cover open, paper near end")
            << "answering" << char(0x1e) << "off line, paper near end, cover open.";
        QTest::newRow("paper out and an error")
            << "answering" << char(0x72) << "on line, paper out, cover closed. It reports an error.";
        // The channel's own plain words where nothing answered.
        QTest::newRow("nothing listening")
            << "none" << char(0) << "No printer answers at 127.0.0.1 port %1. Is it switched on and connected?";
        QTest::newRow("silent") << "answering" << char(0)
                                << "The printer at 127.0.0.1 port %1 did not answer within 5 seconds. Is it switched "
                                   "on and on line (cover closed, paper in)?";
    }

    // Test asks over the interface as typed in the dialog, before Set: the program's settings stay
    // as they were, and the printer is asked its three real-time states and nothing else.
    void testAsksThePrinterBeforeSet()
    {
        QFETCH(QString, printer);
        QFETCH(char, status);
        QFETCH(QString, answer);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.realTimeAnswer = status;
        options.typablePort = true; // the send port box holds four digits
        LoopbackPrinter running(options);
        const quint16 port = printer == u"none" ? LoopbackPrinter::closedPort(true) : running.port();
        MainFixture f;
        f.clock.realPolls = true;
        const SettingsRecord before = f.state().AppSettings;
        QString shown;
        QString interim;
        runDialog(f, [&](DlgIFSet* d) {
            typeAddress(d, QStringLiteral("127.0.0.1"), port);
            child<QComboBox>(d, "CboCommTime")->setCurrentIndex(0); // 5 s
            auto* label = child<QLabel>(d, "LblTestAnswer");
            // What the dialog shows while the channel waits for the printer.
            f.clock.onPoll = [&] { interim = label->text(); };
            f.clock.onSleep = [&](int) { interim = label->text(); };
            click(d, "CmdTest");
            shown = label->text();
            QVERIFY(d->isVisible());
            QVERIFY(child<QPushButton>(d, "CmdTest")->isEnabled());
            click(d, "CmdCancel");
        });

        QCOMPARE(f.state().AppSettings, before);
        QVERIFY(f.messages.asked().isEmpty()); // no LAN ERROR box: the dialog says it
        QCOMPARE(interim, QStringLiteral("Asking the printer..."));
        if (status != 0) {
            QCOMPARE(shown, QStringLiteral("The printer at 127.0.0.1 port %1 answered: ").arg(port) + answer);
            QVERIFY(running.waitForClosed(1));
            QCOMPARE(running.received(), QByteArray("\x10\x04\x01\x10\x04\x02\x10\x04\x04"));
        } else {
            QCOMPARE(shown, answer.arg(port));
        }
    }

    void testWhereNoAnswerCanCome_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("answer");
        QTest::newRow("output to file") << "file"
                                        << "Output to File is on: the bytes go into %1, which gives no answers.";
        QTest::newRow("printer device") << "device"
                                        << "LPT1: is %1 and can be written to. A printer device gives no answers: "
                                           "the printer's state cannot be asked over it.";
        QTest::newRow("no printer device") << "missing"
                                           << "LPT1: is %1, which is not on this computer: is the printer "
                                              "connected and on?";
    }

    // Neither the output file nor the device is opened: a test must not empty either.
    void testWhereNoAnswerCanCome()
    {
        QFETCH(QString, where);
        QFETCH(QString, answer);
        MainFixture f;
        f.folder.write(QStringLiteral("Output.Bin"), "kept");
        f.folder.write(QStringLiteral("lp0"), "kept too");
        const QString path = where == u"file"     ? f.folder.filePath(QStringLiteral("Output.Bin"))
                             : where == u"device" ? f.folder.filePath(QStringLiteral("lp0"))
                                                  : f.folder.filePath(QStringLiteral("no such lp"));
        f.state().AppSettings.LptDevice[0] = path;
        QString shown;
        runDialog(f, [&](DlgIFSet* d) {
            if (where == u"file")
                child<QCheckBox>(d, "ChkOutFile")->setChecked(true);
            else
                child<QRadioButton>(d, "OptParallelIF")->setChecked(true);
            click(d, "CmdTest");
            shown = child<QLabel>(d, "LblTestAnswer")->text();
            click(d, "CmdCancel");
        });
        QCOMPARE(shown, answer.arg(path));
        QCOMPARE(f.folder.read(QStringLiteral("Output.Bin")), QByteArray("kept"));
        QCOMPARE(f.folder.read(QStringLiteral("lp0")), QByteArray("kept too"));
    }

    // Each address part is checked as it is typed: digits only, a full stop goes on to the next part,
    // and a part over 255 is marked and named at once; Test and Set then give the address message.
    void addressCheckedAsTyped()
    {
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.typablePort = true;
        LoopbackPrinter printer(options);
        MainFixture f;
        runDialog(f, [&](DlgIFSet* d) {
            typeAddress(d, QStringLiteral("10.x20.3.4"), printer.port());
            QStringList parts;
            for (int i = 0; i < 4; ++i)
                parts << child<QLineEdit>(d, QStringLiteral("TxtIPAddr%1").arg(i))->text();
            QCOMPARE(parts, (QStringList{"10", "20", "3", "4"}));
            auto* hint = child<QLabel>(d, "LblTestAnswer");
            QVERIFY(hint->text().isEmpty());

            auto* second = child<QLineEdit>(d, "TxtIPAddr1");
            second->setFocus(Qt::TabFocusReason);
            second->selectAll();
            type(QStringLiteral("256"));
            QCOMPARE(second->text(), QStringLiteral("256"));
            QCOMPARE(hint->text(), QStringLiteral("Each part of the IP address is a number from 0 to 255."));
            QCOMPARE(second->palette().color(QPalette::Text), QColor(0xc0, 0, 0));
            QVERIFY(!second->toolTip().isEmpty());
            QVERIFY(child<QLineEdit>(d, "TxtIPAddr0")->toolTip().isEmpty());

            click(d, "CmdTest");
            QCOMPARE(f.messages.asked().size(), 1);
            QCOMPARE(f.messages.asked().first().title, QStringLiteral("IP address Error!"));

            QTest::keyClick(second, Qt::Key_Backspace);
            QVERIFY(hint->text().isEmpty());
            QVERIFY(second->toolTip().isEmpty());
            QVERIFY(second->palette().color(QPalette::Text) != QColor(0xc0, 0, 0));
            click(d, "CmdCancel");
        });
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 0);
    }

    void lanEventsReachTheWindow()
    {
        MainFixture f;
        LoopbackPrinter printer;
        f.state().AppSettings.IfType = 3;
        f.state().AppSettings.LanIp = {127, 0, 0, 1};
        f.state().AppSettings.LanSendPort = printer.port();
        OutputChannel& channel = f.main().printerLink().channel();

        channel.OpenChannel();
        QVERIFY(!f.state().SendError);
        QCOMPARE(f.main().statusText(), QStringLiteral("LAN Connected"));
        channel.SendHex(QStringLiteral("1B40"));
        channel.CloseChannel();
        QVERIFY(printer.waitForBytes(2));

        f.state().AppSettings.LanSendPort = LoopbackPrinter::closedPort();
        channel.OpenChannel();
        QVERIFY(f.state().SendError);
        channel.CloseChannel();
        QCOMPARE(f.messages.asked().size(), 1);
        const auto asked = f.messages.asked().first();
        QCOMPARE(asked.title, QStringLiteral("LAN ERROR!"));
        QCOMPARE(asked.text, QStringLiteral("Err Code= 0  Connection refused"));
        QCOMPARE(asked.icon, QMessageBox::Information);
        QCOMPARE(asked.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

QTEST_MAIN(TestInterfaceCommands)
#include "tst_interfacecommands.moc"
