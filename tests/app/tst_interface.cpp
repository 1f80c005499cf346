#include "SettingsWith.h"

#include "app/Interface.h"

#include <QTest>

class TestInterface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void line_data()
    {
        QTest::addColumn<SettingsRecord>("settings");
        QTest::addColumn<QString>("comSettings");
        QTest::addColumn<QString>("line");

        QTest::newRow("defaults") << SettingsRecord{} << "19200,N,8,1" << " I/F=COM1:  19200,N,8,1,DTR/DSR";
        QTest::newRow("COM2 9600 E72 Xon/Xoff") << settingsWith([](auto& r) {
            r.ComPort = 2;
            r.ComBaud = 9600;
            r.ComParity = 2;
            r.ComDataBits = 7;
            r.ComStopBits = 2;
            r.ComFlow = 1;
        }) << "9600,E,7,2" << " I/F=COM2:  9600,E,7,2,Xon/Xoff";
        QTest::newRow("odd parity") << settingsWith([](auto& r) { r.ComParity = 1; }) << "19200,O,8,1"
                                    << " I/F=COM1:  19200,O,8,1,DTR/DSR";
        QTest::newRow("parallel") << settingsWith([](auto& r) {
            r.IfType = 2;
            r.LptPort = 3;
        }) << "19200,N,8,1" << " I/F=LPT3:";
        QTest::newRow("LAN defaults") << settingsWith([](auto& r) { r.IfType = 3; }) << "19200,N,8,1"
                                      << " I/F=LAN I/F  IP=192.168.1.1 Port=9100";
        QTest::newRow("LAN negative port") << settingsWith([](auto& r) {
            r.IfType = 3;
            r.LanIp = {10, 0, 0, 2};
            r.LanSendPort = -1;
        }) << "19200,N,8,1" << " I/F=LAN I/F  IP=10.0.0.2 Port=-1";
        QTest::newRow("output to file is not shown") << settingsWith([](auto& r) { r.OutputToFile = true; }) << "19200,N,8,1"
                                                     << " I/F=COM1:  19200,N,8,1,DTR/DSR";
        QTest::newRow("unknown interface") << settingsWith([](auto& r) { r.IfType = 9; }) << "19200,N,8,1" << " I/F=";
    }

    void line()
    {
        QFETCH(SettingsRecord, settings);
        QFETCH(QString, comSettings);
        QFETCH(QString, line);
        AppState state;
        state.AppSettings = settings;
        state.AppSettings.ComSettings.clear();
        QCOMPARE(ShowInterface(state), line);
        QCOMPARE(state.AppSettings.ComSettings, comSettings);
        QCOMPARE(state.MSComm.Settings, comSettings);
        QCOMPARE(state.MSComm.Handshaking, int(settings.ComFlow));
        QCOMPARE(state.MSComm.CommPort, int(settings.ComPort));
    }
};

QTEST_GUILESS_MAIN(TestInterface)
#include "tst_interface.moc"
