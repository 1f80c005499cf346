#pragma once

#include <QByteArray>
#include <QString>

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
    // One connection to the printer, from its opening to its closing.
    struct Session
    {
        QByteArray bytes;
        std::vector<Pause> pauses; // in the order of at
        int afterMs = 0;           // the fixed wait after the connection is closed
        // Said before the reason when this connection fails (the NV print after a batch).
        QString failurePrefix;
        // Said when a stop ends this connection: "%1" is what was sent of it.
        QString stoppedText;
    };

    std::vector<Session> sessions;
    QString okDetail;  // the result line's text when every connection went through
    bool fast = false; // the fixed waits of the transport are left out too
    int timing = 10;   // seconds a printer may take nothing before its send fails

    qint64 totalBytes() const;
};

using SharedPreparedSend = std::shared_ptr<const PreparedSend>;

// Turns what a send does into a prepared send. Used by SendJob::prepare: the channel writes each
// connection into file(), which appears whole when the connection closes, and the steps' fixed
// waits come to wait().
class SendRecorder final
{
public:
    explicit SendRecorder(QString folder);

    QString file() const { return file_; }
    // A fixed wait of the steps, while a connection is open or not; sent is the open connection's
    // byte count so far.
    void wait(int ms, bool open, qint64 sent);
    // Takes in a connection that has closed since the last call; call at the end too.
    void collect();

    PreparedSend take() { return std::move(send_); }

private:
    QString folder_;
    QString file_;
    PreparedSend send_;
    std::vector<PreparedSend::Pause> pending_; // of the connection now open
};
