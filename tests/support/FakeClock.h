#pragma once

#include "app/Clock.h"

#include <QList>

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

    void advance(std::chrono::milliseconds duration) { now_ += duration; }

    QDate date{2026, 12, 16};
    QList<int> sleeps;

private:
    std::chrono::milliseconds now_{1000};
};
