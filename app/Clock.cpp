#include "app/Clock.h"

#include <thread>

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
