#include "DialogDriver.h"
#include "LoopbackPrinter.h"
#include "MainFixture.h"
#include "SettingsWith.h"

#include "printer/link/DlgIFSet.h"
#include "printer/link/PrinterLinkCommands.h"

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
            QCOMPARE(d->size(), QSize(392, 261));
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
