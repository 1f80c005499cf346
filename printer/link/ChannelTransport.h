#pragma once

#include "printer/link/AnswerReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>

class ChannelObserver;
class Clock;
struct AppState;

// What a transport takes from the channel that drives it: the program's state, the clock, the
// observer, and the rules every transport keeps alike (how a failure is recorded, a stop noticed,
// the printer's bytes kept and sorted, the communication error timing counted).
class ChannelHost
{
public:
    virtual AppState& state() = 0;
    virtual Clock& clock() = 0;
    virtual ChannelObserver& observer() = 0;

    // Sets SendError; the first reason of an opening stays and the transport's connection is dropped.
    virtual void fail(const QString& why) = 0;
    // The failure that follows, in a shop owner's words; the first one of an opening stays.
    virtual void explain(const QString& plain) = 0;
    virtual bool stopRequested() = 0;
    // A socket error or a connection that broke under the channel's own reads: the operator gets
    // one "LAN ERROR!" report of it at the next yield.
    virtual void lanError(const QString& text, const QString& explanation) = 0;
    // Whether this opening's "LAN ERROR!" report was given or is queued.
    virtual bool lanErrorSeen() const = 0;
    // Whether a failure of this opening was recorded.
    virtual bool failed() const = 0;

    // Bytes the printer sent: kept as far as the caller asked, and sorted by the answer reader
    // unless the transport's connection sorted them already.
    virtual void received(QByteArrayView bytes) = 0;
    virtual void keep(QByteArrayView bytes) = 0;
    virtual AnswerReader& reader() = 0;
    // Bytes a transport handed on.
    virtual void sent(qint64 bytes) = 0;

    // The communication error timing, counted from since.
    virtual bool timedOut(std::chrono::milliseconds since) const = 0;
    // Waits a step (at most step, never past the timing) for something else to happen.
    virtual void poll(std::chrono::milliseconds since, std::chrono::milliseconds step) = 0;

protected:
    ~ChannelHost() = default;
};

// One way to the printer: the output file, a serial line, a printer device or a TCP connection.
// The channel opens one per operation and sends through it; each knows how its bytes move, how long
// to wait for them and how to let go. Failures go to the host, never past it.
class ChannelTransport
{
public:
    enum class Flow { WaitForXon, PastXoff };

    explicit ChannelTransport(ChannelHost& host) : host_(host) {}
    virtual ~ChannelTransport() = default;
    ChannelTransport(const ChannelTransport&) = delete;
    ChannelTransport& operator=(const ChannelTransport&) = delete;

    // Failures through the host; SendError stays set when the transport cannot be used.
    virtual void open() = 0;
    // Before bytes of a send go out: false when the printer is not ready to take them.
    virtual bool ready() { return true; }
    // Hands the bytes on as the transport takes them, waiting while it takes nothing.
    virtual void send(const QByteArray& bytes, Flow flow) = 0;
    // Takes in what the printer has sent so far, without waiting. False when no answer can come.
    virtual bool receive();
    virtual bool canAnswer() const { return false; }
    // Whether a question goes into a recording, its answer coming from the channel's recorder: the
    // output file does, while it is open.
    virtual bool recordsAnswers() const { return false; }
    // Lets go of what it holds once the operation is over: in good order, or dropping what is queued
    // after a failure or a stop.
    virtual void close() = 0;
    // Lets go of the connection at once after a failure: nothing queued reaches the printer later.
    virtual void drop() {}

    // Of sent bytes, those the printer took: all of them unless the transport knows better.
    virtual qint64 taken(qint64 sent) const { return sent; }
    // Bytes the printer has not acknowledged yet, where the transport can tell.
    virtual int unacknowledged() const { return 0; }

    // "the printer at 192.168.1.20 port 9100", "the printer on COM1: (/dev/ttyS0)".
    virtual QString printerName() const = 0;
    // The failure in whole sentences when no plain explanation was given.
    virtual QString plainFailure(const QString& failure) const { return sentence(failure); }
    // Capitalised, with a full stop.
    static QString sentence(QString text);
    // What the answers cannot come back over, for a question asked where none can.
    virtual QString answerless() const { return QStringLiteral("a printer device"); }
    // How often a wait looks again.
    virtual std::chrono::milliseconds pollStep() const;

    // The printer took nothing for the communication error timing, in plain words.
    QString tookNothing() const;
    // Its words for a printer that said XOFF and not XON again within the timing.
    QString heldBack() const;

protected:
    void poll(std::chrono::milliseconds since) { host_.poll(since, pollStep()); }
    int busySeconds() const;

    ChannelHost& host_;
};
