#pragma once

#include <QDate>

#include <chrono>
#include <functional>

// Time as the program sees it: a steady millisecond clock that never wraps, a way to sleep on it,
// and today's date. Everything that waits or stamps a date goes through here, so tests can supply
// their own clock and record the waits instead of sitting through them.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual std::chrono::milliseconds now() const = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
    virtual QDate today() const = 0;

    // A short pause inside a loop that waits for something else to happen (a line to come up, a
    // buffer to drain) until a deadline on now(). Kept apart from sleepFor, which is a fixed wait
    // the program makes on purpose, so that the two can be told apart.
    virtual void pollFor(std::chrono::milliseconds duration) { sleepFor(duration); }

    // A fixed wait made on purpose, spent keeping an eye on something: keepWaiting() runs at the
    // start and then about every step; the wait lasts its whole duration unless keepWaiting()
    // returns false, which ends it at once (false is returned then).
    virtual bool sleepWatching(std::chrono::milliseconds duration, std::chrono::milliseconds step,
                               const std::function<bool()>& keepWaiting);
};

class SystemClock final : public Clock
{
public:
    std::chrono::milliseconds now() const override;
    void sleepFor(std::chrono::milliseconds duration) override;
    QDate today() const override;
};

// Blocks for ms milliseconds without running the event loop: the window neither repaints nor
// reacts meanwhile. Sleeps rather than spins, and measures on the steady clock so a wait that
// spans midnight or a wall-clock change still ends on time.
void WaitMs(Clock& clock, int ms);
