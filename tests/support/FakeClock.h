#pragma once

#include "app/Clock.h"

#include <QList>

#include <functional>

// A clock that only moves when something sleeps on it, and remembers every sleep.
class FakeClock final : public Clock
{
public:
    std::chrono::milliseconds now() const override { return now_; }
    void sleepFor(std::chrono::milliseconds duration) override
    {
        sleeps.append(int(duration.count()));
        now_ += duration;
        if (onSleep)
            onSleep(int(duration.count()));
    }
    QDate today() const override { return date; }
    // Polls move the clock too, but are kept apart from the fixed waits; onPoll runs at each one,
    // so a test can act while the code under test waits for something.
    void pollFor(std::chrono::milliseconds duration) override
    {
        polls.append(int(duration.count()));
        now_ += duration;
        if (onPoll)
            onPoll();
    }

    void advance(std::chrono::milliseconds duration) { now_ += duration; }

    QDate date{2026, 12, 16};
    QList<int> sleeps;
    QList<int> polls;
    std::function<void()> onPoll;
    // Runs after each fixed wait with its length, so a test can change the world at a known step.
    std::function<void(int)> onSleep;

private:
    std::chrono::milliseconds now_{1000};
};
