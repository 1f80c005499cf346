#pragma once

#include "printer/link/OutputChannel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A command's bytes and pacing for network printers, made once and shared, unchanged, by every
// destination's run: nothing of it is copied per printer. It is recorded from the very steps a
// single send takes (SendJob on the printer operations), so it holds the same bytes and the same
// fixed waits, in the same order.
struct PreparedSend
{
    // A fixed wait after the first `at` bytes of a connection (at == bytes.size(): before it closes).
    struct Pause
    {
        qint64 at = 0;
        int ms = 0;
    };
    // A question to the printer, the last bytes before at: its answer is awaited once the printer
    // has taken them, and what varies from printer to printer is only that answer.
    struct Question
    {
        enum class Kind {
            Capacity,       // the remaining NV graphics capacity (after a definition of key)
            KeyList,        // the key code list, which must hold keys; ACK, NAK and CAN as the blocks come
            Confirm,        // GS r 1 after everything before it was worked through
            RealTimeStatus, // DLE EOT n, the status's `index`th question
            TotalCapacity,  // the total NV graphics capacity
            Ready,          // DLE EOT n before writing (`index` 0, 1, 2 for n 1, 2, 4): a printer that
                            // says it is not ready is not written to; one that says nothing is
        };
        qint64 at = 0;
        Kind kind = Kind::Confirm;
        QString key;      // Capacity
        QStringList keys; // KeyList
        // Said before the reason when the answer does not come or does not read.
        QString failurePrefix;
        // Said when a stop comes while the answer is awaited and the printer took every byte:
        // "%1" is what it took of the connection.
        QString stoppedText = QStringLiteral("stopped after %1 while waiting for the printer's answer; the printer "
                                             "took every byte sent");
        int index = 0; // RealTimeStatus
        // The question's own bytes, the last before at: no real-time question in the data, even
        // when the question is one (DLE EOT n).
        qint64 length = 0;
    };
    // One connection to the printer, from its opening to its closing.
    struct Session
    {
        QByteArray bytes;
        std::vector<Pause> pauses;       // in the order of at
        std::vector<Question> questions; // in the order of at
        int afterMs = 0;                 // the fixed wait after the connection is closed
        // Said before the reason when this connection fails (the NV print after a batch).
        QString failurePrefix;
        // Said when a stop ends this connection: "%1" is what the printer took of it.
        QString stoppedText;
        // Said instead when the printer had taken every byte of the connection.
        QString wholeStoppedText;
    };

    std::vector<Session> sessions;
    QString okDetail;  // the result line's text when every connection went through
    bool fast = false; // the fixed waits of the transport are left out too
    // The printer's status: the result line is its report, made from each printer's answers.
    bool status = false;
    int timing = 10; // seconds a printer may take nothing before its send fails

    qint64 totalBytes() const;
};

using SharedPreparedSend = std::shared_ptr<const PreparedSend>;

// Turns what a send does into a prepared send. Used by SendJob::prepare: the channel writes each
// connection into file(), which appears whole when the connection closes, and the steps' fixed
// waits come to wait().
class SendRecorder final : public AnswerRecorder
{
public:
    // keys: those the graphics set defines, in order (for the answers it records).
    explicit SendRecorder(QString folder, QStringList keys = {});

    std::optional<QByteArray> answer(QByteArrayView question, qint64 at) override;
    std::optional<QByteArray> answerBriefly(QByteArrayView question, qint64 at) override;

    QString file() const { return file_; }
    // A fixed wait of the steps, while a connection is open or not; sent is the open connection's
    // byte count so far.
    void wait(int ms, bool open, qint64 sent);
    // Takes in a connection that has closed since the last call; call at the end too.
    void collect();

    PreparedSend take() { return std::move(send_); }

private:
    std::optional<QByteArray> answerOf(QByteArrayView question, qint64 at);

    QString folder_;
    QString file_;
    PreparedSend send_;
    std::vector<PreparedSend::Pause> pending_;      // of the connection now open
    std::vector<PreparedSend::Question> questions_; // of the connection now open
    QStringList keys_;
    int confirmed_ = 0; // capacity questions so far
};
