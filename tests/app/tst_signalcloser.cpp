#include "app/SignalCloser.h"

#include <QCoreApplication>
#include <QTest>

#include <csignal>

namespace {

int earlierHandlerCalls = 0;

void earlierHandler(int)
{
    ++earlierHandlerCalls;
}

} // namespace

class TestSignalCloser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two closers side by side are both told; when the last goes, the handler from before them
    // is back in place.
    void closersSideBySideAndTheHandlerBefore()
    {
        struct sigaction earlier = {};
        earlier.sa_handler = earlierHandler;
        sigemptyset(&earlier.sa_mask);
        struct sigaction saved = {};
        sigaction(SIGTERM, &earlier, &saved);

        int first = 0;
        int second = 0;
        {
            SignalCloser one([&first] { ++first; });
            one.listen();
            {
                SignalCloser two([&second] { ++second; });
                two.listen();
                ::raise(SIGTERM);
                QTRY_COMPARE(first, 1);
                QTRY_COMPARE(second, 1);
            }
            // The second one gone, the first still answers.
            ::raise(SIGTERM);
            QTRY_COMPARE(first, 2);
            QCOMPARE(second, 1);
        }
        QCOMPARE(earlierHandlerCalls, 0);
        ::raise(SIGTERM);
        QCOMPARE(earlierHandlerCalls, 1);
        sigaction(SIGTERM, &saved, nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSignalCloser)
#include "tst_signalcloser.moc"
