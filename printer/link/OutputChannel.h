#pragma once

#include "printer/link/AnswerReader.h"
#include "printer/link/ChannelTransport.h"
#include "printer/link/ModemLines.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class Clock;
struct AppState;
struct SettingsRecord;

// What the channel tells the program around it while it works.
class ChannelObserver
{
public:
    virtual ~ChannelObserver() = default;
    // Shows a status text and yields to the event loop once.
    virtual void statusText(const QString& text) = 0;
    // The TCP connection reported an error; text is the whole message ("Err Code= ..."),
    // explanation the same in plain words: the printer's address, what happened, what to check.
    virtual void lanError(const QString& text, const QString& explanation) = 0;
    // The set-up keeps the channel from working in a way the operator can mend (a serial device
    // that cannot report DSR); said once per opening.
    virtual void setupProblem(const QString& text) = 0;
    // Asked while the channel waits for the printer without yielding (a drain, the closing wait):
    // true ends the wait as a stop, with StopRequest and SendError set and the connection dropped,
    // so that nothing more reaches the printer. The program's Stop works through StopRequest at its
    // yields instead; a caller that can be stopped from elsewhere (the tool's Ctrl+C) answers here.
    virtual bool stopRequested() { return false; }
};

// "Err Code=", the number (a blank before it unless it is negative), two blanks, the description.
QString LanErrorText(int code, const QString& description);

// Stands in for a printer's answers while an operation is recorded into the output file, to be
// played to network printers later: the question goes into the file, its answer comes from here,
// as a printer that takes everything would give it.
class AnswerRecorder
{
public:
    virtual ~AnswerRecorder() = default;
    // at: the bytes of the connection so far, the question's included. Nothing refuses the question.
    virtual std::optional<QByteArray> answer(QByteArrayView question, qint64 at) = 0;
    // A question asked before writing, which a printer may leave unanswered.
    virtual std::optional<QByteArray> answerBriefly(QByteArrayView question, qint64 at) { return answer(question, at); }
};

// The way to the printer for one operation at a time: OpenChannel, SendHex as often as needed,
// CloseChannel, then SendError tells whether the printer took it all. The interface comes from the
// settings (Output to File first, then serial, parallel or LAN); failures land in SendError (with
// failure() saying why), a stop request in StopRequest, both in the program's state. Sending never
// yields to the event loop; opening and closing a LAN channel do.
//
// A send is called done only when the printer took it: a LAN channel waits, when it closes, until
// the printer acknowledged every byte (failing when it takes nothing for the communication error
// timing, counted from the last bytes it took), then half-closes and spends its closing wait
// watching the connection, so that a printer that resets it then makes the operation fail.
// After a failure or a stop the connection is dropped at once, so that no queued byte reaches
// the printer later. Each interface is a ChannelTransport of its own (file, serial line, printer
// device, TCP connection on LanConnection); what holds for all of them lives here: the pacing
// clock, the stop, the failure and its plain words, the "LAN ERROR!" report and the answers. Bytes
// the printer sends back are read as they come and dropped; a caller that waits for an answer
// asks its question with Ask(): every byte the printer sends goes through one AnswerReader, which
// keeps automatic status apart and skips the answers to real-time questions that stood in the
// data sent.
class OutputChannel final : public QObject, private ChannelHost
{
    Q_OBJECT

public:
    // Bytes the serial control takes before a send waits for the line to catch up.
    static constexpr qsizetype SerialBufferSize = 512;

    OutputChannel(AppState& state, Clock& clock, ChannelObserver& observer, QObject* parent = nullptr);
    ~OutputChannel() override;

    // nullptr goes back to the port's own lines.
    void setModemLines(ModemLines* lines);
    // Where Output to File writes; the work folder's "Output.Bin" when not set.
    void setOutputFilePath(const QString& path);
    QString outputFilePath() const;

    void OpenChannel();
    // Whether bytes wait while the printer holds the data (its XOFF): data does; a real-time
    // question and a reply the printer awaits in the middle of its own answer (ACK, NAK, CAN) go
    // out all the same, as the printer works them through even then.
    using Flow = ChannelTransport::Flow;

    void SendHex(QStringView hex, Flow flow = Flow::WaitForXon);
    void CloseChannel();

    // Whether the open channel carries the printer's answers back: a TCP connection and a serial
    // line do; the output file and a printer device do not, unless the file records a send and
    // recordAnswers() gave it its answers.
    bool canAnswer() const;
    void recordAnswers(AnswerRecorder* recorder) { answerRecorder_ = recorder; }
    // Sends hex as SendHex does, then reads the printer's answer, waiting at most the
    // communication error timing from the moment the printer took the last byte before it (a
    // slow reader is given the time it needs to get there). Bytes the printer sent before the
    // question are sorted first and are never this answer. Nothing when the channel cannot
    // answer, the printer did not answer in time, its answer did not end within its bound, it
    // sent more bytes that answer nothing than the answer may take, or a stop came; SendError is
    // set then and failure() says which. Sends and reads nothing when SendError or StopRequest is
    // already set.
    std::optional<QByteArray> Ask(QStringView hex, const AnswerEnd& end, Flow flow = Flow::WaitForXon);
    // Reads the next answer without asking, as Ask does after its question.
    std::optional<QByteArray> ReadAnswer(const AnswerEnd& end);
    // Asks a real-time status question (DLE EOT n) that the printer answers even while it holds the
    // data or is off line, and that a printer may also leave unanswered: waits at most `within`.
    // Nothing, with SendError untouched, when no answer came then; an answer that comes later is
    // passed over. SendError is set only when the line failed or a stop came.
    std::optional<QByteArray> AskBriefly(QStringView hex, std::chrono::milliseconds within);
    // Fails the opening as the operation judged it: nothing more is sent, the connection is dropped.
    void Refuse(const QString& why, const QString& plain);
    // The printer was asked whether it is ready before the operation wrote, and did not say.
    void stateNotKnown() { stateUnknown_ = true; }
    bool stateUnknown() const { return stateUnknown_; }
    // "the printer at 192.168.1.20 port 9100", "the printer on COM1: (/dev/ttyS0)"; empty before an opening.
    QString printerName() const { return transport_ ? transport_->printerName() : QString(); }

    // Why the channel last set SendError, in words for the operator; empty after a clean open.
    QString failure() const { return failure_; }
    // The same for a shop owner, in whole sentences: where the printer is (address and port, serial
    // port, device or file), what happened and what to check. Empty after a clean open.
    QString plainFailure() const;
    // Whether a "LAN ERROR!" report of this opening already told the failure (with its plain
    // explanation), so that the caller tells it no second time.
    bool failureTold() const { return lanErrorSeen_; }
    // Bytes handed to the transport since the channel was opened.
    qint64 bytesSent() const { return bytesSent_; }
    // Bytes the printer took since the channel was opened: over LAN those it acknowledged (also
    // after the connection was let go of), elsewhere those the transport took.
    qint64 bytesTaken() const;
    // What the printer sent back, sorted: its automatic status, the bytes that fit no answer.
    const AnswerReader& answers() const { return reader_; }
    // Between OpenChannel and CloseChannel, whether or not the opening succeeded.
    bool isOpen() const { return open_; }

    // Bytes from the printer are kept, up to limit, from now until the channel opens again;
    // the rest is dropped. 0 (the default) drops them all.
    void keepReceived(qsizetype limit);
    // The kept bytes, in order; the keeping goes on with the same limit.
    QByteArray takeReceived() { return std::exchange(received_, {}); }
    // Bytes read from the printer since the channel was opened, kept or dropped.
    qint64 bytesReceived() const { return bytesReceived_; }

    // What the channel holds of the printer's bytes at most before they are read and dropped
    // (or kept); more waits in the system's own buffers.
    static constexpr qsizetype ReceiveBound = 4096;

private:
    std::unique_ptr<ChannelTransport> transportFor(const SettingsRecord& settings);

    // The host the transports work through.
    AppState& state() override { return state_; }
    Clock& clock() override { return clock_; }
    ChannelObserver& observer() override { return observer_; }
    void fail(const QString& why) override;
    void explain(const QString& plain) override;
    bool stopRequested() override;
    void lanError(const QString& text, const QString& explanation) override;
    bool lanErrorSeen() const override { return lanErrorSeen_; }
    bool failed() const override { return !failure_.isEmpty(); }
    void received(QByteArrayView bytes) override;
    void keep(QByteArrayView bytes) override;
    AnswerReader& reader() override { return reader_; }
    void sent(qint64 bytes) override { bytesSent_ += bytes; }
    bool timedOut(std::chrono::milliseconds since) const override;
    void poll(std::chrono::milliseconds since, std::chrono::milliseconds step) override;

    std::optional<QByteArray> waitForAnswer();
    void reportLanErrors();
    std::chrono::milliseconds busyTiming() const;

    AppState& state_;
    Clock& clock_;
    ChannelObserver& observer_;
    PortModemLines portLines_;
    ModemLines* lines_ = &portLines_;
    QString outputPath_;

    // The opening's transport, kept after the close for what the printer took.
    std::unique_ptr<ChannelTransport> transport_;
    bool open_ = false;
    QString failure_;
    QString plain_;
    qint64 bytesSent_ = 0;
    QList<std::pair<QString, QString>> lanErrors_; // each error's text and its explanation
    bool lanErrorSeen_ = false;                    // an error of this opening was reported or is queued

    QByteArray received_;
    AnswerReader reader_;
    RealTimeQuestionCounter inData_;
    bool asking_ = false;   // the bytes being sent are a question, not data
    bool askedYet_ = false; // a question of this opening was asked
    bool stateUnknown_ = false;
    AnswerRecorder* answerRecorder_ = nullptr;
    qsizetype keepLimit_ = 0;
    qint64 bytesReceived_ = 0;
};
