#include "printer/ops/SendPlan.h"

#include "app/Settings.h"
#include "printer/ops/PrinterAnswers.h"

#include <algorithm>
#include <cmath>

double SendPlan::serialMsPerByte(const SettingsRecord& settings)
{
    if (settings.OutputToFile || settings.IfType != 1 || settings.ComBaud <= 0)
        return 0;
    // Start bit, data bits, parity bit where there is one, stop bits.
    const int bits = 1 + settings.ComDataBits + (settings.ComParity != 0 ? 1 : 0) + settings.ComStopBits;
    return 1000.0 * bits / settings.ComBaud;
}

void PacingClock::sleepFor(std::chrono::milliseconds duration)
{
    const auto start = clock_.now();
    clock_.sleepFor(duration);
    slept_ += (clock_.now() - start).count();
}

bool PacingClock::sleepWatching(std::chrono::milliseconds duration, std::chrono::milliseconds step,
                                const std::function<bool()>& keepWaiting)
{
    const auto start = clock_.now();
    const bool whole = clock_.sleepWatching(duration, step, keepWaiting);
    slept_ += (clock_.now() - start).count();
    return whole;
}

void SendMeter::update(qint64 bytesSent)
{
    if (!finished_)
        done_ = std::clamp<qint64>(bytesSent - base_, done_, plan_.bytes);
}

void SendMeter::fileStarted(int index, qint64 bytesSent)
{
    if (index < 0 || index >= plan_.fileStarts.size() || finished_)
        return;
    done_ = std::max(done_, std::min(plan_.fileStarts[index], plan_.bytes));
    base_ = bytesSent - done_;
}

void SendMeter::finish()
{
    done_ = plan_.bytes;
    finished_ = true;
}

qint64 SendMeter::msLeft() const
{
    if (finished_)
        return 0;
    const qint64 waits = std::max<qint64>(0, plan_.waitMs - (clock_.sleptMs() - sleptAtStart_));
    return waits + qint64(std::ceil(double(plan_.bytes - done_) * plan_.msPerByte));
}

QString SendMeter::text() const
{
    using PrinterAnswers::groupedNumber;
    const QString bytes = QStringLiteral("%1 of %2 bytes").arg(groupedNumber(done_), groupedNumber(plan_.bytes));
    const qint64 left = msLeft();
    return left > 0 ? QStringLiteral("%1, about %2 left").arg(bytes, TimeLeftText(left)) : bytes;
}

QString TimeLeftText(qint64 ms)
{
    const qint64 seconds = (std::max<qint64>(ms, 0) + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return seconds % 60 == 0 ? QStringLiteral("%1 min").arg(seconds / 60)
                             : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}
