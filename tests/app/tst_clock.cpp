#include "FakeClock.h"

#include "app/Clock.h"

#include <QTest>
#include <QTimer>

#include <chrono>

class TestClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitSleepsForTheWholeDuration_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("100") << 100;
        QTest::newRow("300") << 300;
        QTest::newRow("3000") << 3000;
        QTest::newRow("zero") << 0;
    }

    void waitSleepsForTheWholeDuration()
    {
        QFETCH(int, ms);
        FakeClock clock;
        const auto start = clock.now();
        WaitMs(clock, ms);
        QCOMPARE(int((clock.now() - start).count()), ms);
        // One sleep for the whole wait: nothing spins.
        QCOMPARE(clock.sleeps.size(), ms > 0 ? 1 : 0);
    }

    void waitOnTheRealClockTakesAtLeastItsTime()
    {
        SystemClock clock;
        const auto start = std::chrono::steady_clock::now();
        WaitMs(clock, 50);
        QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(50));
    }

    // The closing wait of a connection: the whole time passes however often it looks, unless the
    // look asks to stop.
    void sleepWatchingLastsItsWholeDurationUnlessStopped_data()
    {
        QTest::addColumn<int>("stopAfter"); // looks; 0: never
        QTest::addColumn<bool>("whole");
        QTest::newRow("never stopped") << 0 << true;
        QTest::newRow("stopped at the first look") << 1 << false;
        QTest::newRow("stopped at the fifth look") << 5 << false;
    }

    void sleepWatchingLastsItsWholeDurationUnlessStopped()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, whole);
        SystemClock clock;
        int looks = 0;
        const auto start = clock.now();
        const bool ended = clock.sleepWatching(std::chrono::milliseconds(200), std::chrono::milliseconds(10), [&] {
            return ++looks != stopAfter;
        });
        const auto took = clock.now() - start;
        QCOMPARE(ended, whole);
        if (whole) {
            QVERIFY(took >= std::chrono::milliseconds(200));
            QVERIFY2(looks >= 10, qPrintable(QString::number(looks)));
        } else {
            QCOMPARE(looks, stopAfter);
            QVERIFY(took < std::chrono::milliseconds(200));
        }
    }

    void waitDoesNotRunTheEventLoop()
    {
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        SystemClock clock;
        WaitMs(clock, 20);
        QVERIFY(!fired);
        QTRY_VERIFY(fired);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
