#pragma once

#include "app/Clock.h"

#include <algorithm>

#include <QList>

#include <QElapsedTimer>

#include <functional>
#include <thread>

// A clock that only moves when something sleeps on it, and remembers every sleep.
class FakeClock final : public Clock
{
public:
    std::chrono::milliseconds now() const override { return now_; }
    void sleepFor(std::chrono::milliseconds duration) override
    {
        sleeps.append(int(duration.count()));
        now_ += duration;
    }
    QDate today() const override { return date; }
    // Polls move the clock too, but are kept apart from the fixed waits; onPoll runs at each one,
    // so a test can act while the code under test waits for something.
    void pollFor(std::chrono::milliseconds duration) override
    {
        polls.append(int(duration.count()));
        now_ += duration;
        if (realPolls)
            std::this_thread::sleep_for(duration);
        if (onPoll)
            onPoll();
    }
    // Recorded as one sleep. With realPolls the watching takes real time, up to realWatch, so that
    // a peer on another thread can be seen; otherwise it looks once.
    bool sleepWatching(std::chrono::milliseconds duration, std::chrono::milliseconds step,
                       const std::function<bool()>& keepWaiting) override
    {
        sleeps.append(int(duration.count()));
        watches.append(int(duration.count()));
        QElapsedTimer real;
        real.start();
        const auto most = std::min(duration, realWatch);
        do {
            if (!keepWaiting())
                return false;
            if (!realPolls)
                break;
            std::this_thread::sleep_for(std::max(std::chrono::milliseconds(1), std::min(step, most)));
        } while (std::chrono::milliseconds(real.elapsed()) < most);
        now_ += duration;
        return true;
    }

    void advance(std::chrono::milliseconds duration) { now_ += duration; }

    QDate date{2026, 12, 16};
    QList<int> sleeps;
    QList<int> polls;
    QList<int> watches; // the sleeps spent watching, also in sleeps
    std::function<void()> onPoll;
    // Polls and watches take real time: for a peer on another thread that needs it to act.
    bool realPolls = false;
    std::chrono::milliseconds realWatch{300};

private:
    std::chrono::milliseconds now_{1000};
};
