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
