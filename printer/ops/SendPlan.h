#pragma once

#include "app/Clock.h"

#include <QList>
#include <QString>

struct SettingsRecord;

// What a send is known to take before it starts: the bytes it writes and the fixed waits of its
// pacing. Built by the transfer that sends (PlanNvBatch, PlanDownload), so that a progress display
// can say how much is left without guessing from the rate so far.
struct SendPlan
{
    qint64 bytes = 0;
    qint64 waitMs = 0;
    // Wire time of one byte: a serial line's character time; 0 where the bytes leave at once
    // (a file, a connection, a printer device).
    double msPerByte = 0;
    // An NV batch: the bytes written before each file starts.
    QList<qint64> fileStarts;

    // The wire time of a serial line with these settings, or 0 where the bytes do not go out on one.
    static double serialMsPerByte(const SettingsRecord& settings);
};

// The clock a paced send runs on: the program's own, which also keeps count of the fixed waits made
// on it (sleepFor, sleepWatching) as the time they took. Polls, which wait for the printer, are not
// pacing and are not counted.
class PacingClock final : public Clock
{
public:
    explicit PacingClock(Clock& clock) : clock_(clock) {}

    std::chrono::milliseconds now() const override { return clock_.now(); }
    void sleepFor(std::chrono::milliseconds duration) override;
    QDate today() const override { return clock_.today(); }
    void pollFor(std::chrono::milliseconds duration) override { clock_.pollFor(duration); }
    bool sleepWatching(std::chrono::milliseconds duration, std::chrono::milliseconds step,
                       const std::function<bool()>& keepWaiting) override;

    qint64 sleptMs() const { return slept_; }

private:
    Clock& clock_;
    qint64 slept_ = 0;
};

// Where a planned send stands: the bytes of it written so far and the time left, which is the
// plan's waits not yet made and the wire time of the bytes still to go. A wait that came out
// longer or shorter than planned moves the figure by as much; answers the printer is waited for
// are not in it.
class SendMeter final
{
public:
    SendMeter(const SendPlan& plan, const PacingClock& clock, qint64 bytesSentAtStart)
        : plan_(plan), clock_(clock), sleptAtStart_(clock.sleptMs()), base_(bytesSentAtStart)
    {}

    // bytesSent: the channel's count since it opened.
    void update(qint64 bytesSent);
    // File index of a batch starts: the count is set to the plan's there, so that questions asked
    // between files do not count as the images' bytes.
    void fileStarted(int index, qint64 bytesSent);
    // The send completed: every byte is out and no wait is left.
    void finish();

    qint64 done() const { return done_; }
    qint64 total() const { return plan_.bytes; }
    qint64 msLeft() const;
    // "6,148 of 12,296 bytes, about 14 s left"; "12,296 of 12,296 bytes" once nothing is left.
    QString text() const;

private:
    SendPlan plan_;
    const PacingClock& clock_;
    qint64 sleptAtStart_;
    qint64 base_;
    qint64 done_ = 0;
    bool finished_ = false;
};

// "14 s", "2 min 5 s": a time left, rounded up to the second.
QString TimeLeftText(qint64 ms);
