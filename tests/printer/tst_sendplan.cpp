// What a send shows of itself: the wire time of a serial line, the time left in words, and the
// meter's count of bytes and waits.
#include "FakeClock.h"
#include "SettingsWith.h"

#include "printer/ops/SendPlan.h"

#include <QTest>

class TestSendPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialWireTime_data()
    {
        QTest::addColumn<SettingsRecord>("settings");
        QTest::addColumn<double>("msPerByte");
        QTest::newRow("19200 8N1") << SettingsRecord{} << 10000.0 / 19200;
        QTest::newRow("9600 7E2") << settingsWith([](auto& r) {
            r.ComBaud = 9600;
            r.ComDataBits = 7;
            r.ComParity = 2;
            r.ComStopBits = 2;
        }) << 11000.0 / 9600;
        QTest::newRow("LAN") << settingsWith([](auto& r) { r.IfType = 3; }) << 0.0;
        QTest::newRow("parallel") << settingsWith([](auto& r) { r.IfType = 2; }) << 0.0;
        QTest::newRow("serial into the output file") << settingsWith([](auto& r) { r.OutputToFile = true; }) << 0.0;
    }

    void serialWireTime()
    {
        QFETCH(SettingsRecord, settings);
        QFETCH(double, msPerByte);
        QCOMPARE(SendPlan::serialMsPerByte(settings), msPerByte);
    }

    void timeLeftInWords_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("a moment") << qint64(1) << "1 s";
        QTest::newRow("rounded up") << qint64(14001) << "15 s";
        QTest::newRow("a minute") << qint64(60000) << "1 min";
        QTest::newRow("minutes and seconds") << qint64(125000) << "2 min 5 s";
    }

    void timeLeftInWords()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(TimeLeftText(ms), text);
    }

    // The waits made on the pacing clock come off the plan's; polls for the printer do not, and a
    // wait that ran longer than planned leaves nothing rather than less than nothing.
    void meterCountsBytesAndWaits()
    {
        FakeClock clock;
        PacingClock pacing(clock);
        SendPlan plan;
        plan.bytes = 12296;
        plan.waitMs = 4000;
        plan.msPerByte = 0.5;
        plan.fileStarts = {3, 6151};
        SendMeter meter(plan, pacing, 100); // the channel had sent 100 bytes before
        QCOMPARE(meter.text(), QStringLiteral("0 of 12,296 bytes, about 11 s left")); // 4 s + 6.148 s

        pacing.sleepFor(std::chrono::milliseconds(2000));
        pacing.pollFor(std::chrono::milliseconds(700));
        meter.update(100 + 3);
        QCOMPARE(meter.msLeft(), 2000 + 6147);
        // A question asked between the files is not an image's byte.
        meter.fileStarted(1, 100 + 6151 + 5);
        QCOMPARE(meter.done(), 6151);
        meter.update(100 + 6151 + 5 + 1000);
        QCOMPARE(meter.done(), 7151);
        meter.update(1000000);
        QCOMPARE(meter.done(), 12296);
        pacing.sleepFor(std::chrono::milliseconds(2500));
        QCOMPARE(meter.msLeft(), 0);
        QCOMPARE(meter.text(), QStringLiteral("12,296 of 12,296 bytes"));
        QCOMPARE(pacing.sleptMs(), 4500);
    }
};

QTEST_MAIN(TestSendPlan)
#include "tst_sendplan.moc"
