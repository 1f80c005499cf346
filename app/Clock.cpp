#include "app/Clock.h"

#include <algorithm>
#include <thread>

bool Clock::sleepWatching(std::chrono::milliseconds duration, std::chrono::milliseconds step,
                          const std::function<bool()>& keepWaiting)
{
    const auto end = now() + duration;
    for (;;) {
        if (!keepWaiting())
            return false;
        const auto left = end - now();
        if (left <= std::chrono::milliseconds::zero())
            return true;
        sleepFor(std::min(left, std::max(step, std::chrono::milliseconds(1))));
    }
}

std::chrono::milliseconds SystemClock::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::sleepFor(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

QDate SystemClock::today() const
{
    return QDate::currentDate();
}

void WaitMs(Clock& clock, int ms)
{
    const auto start = clock.now();
    const auto duration = std::chrono::milliseconds(ms);
    for (auto elapsed = clock.now() - start; elapsed < duration; elapsed = clock.now() - start)
        clock.sleepFor(duration - elapsed);
}
