#pragma once

#include "printer/link/AnswerReader.h"
#include "printer/link/SocketDrain.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class QTcpSocket;

// One TCP connection to a printer, worked without ever blocking. Every network send goes through
// it, whether an event loop drives it (the tool's sends, one printer or thousands at once) or a
// caller polls it on its own clock (the program's operations): handing bytes to the system,
// holding them back while the printer said XOFF, reading and sorting what the printer sends,
// telling what it acknowledged, closing in good order and dropping the connection after a failure
// are the same steps for both.
//
// It works on its own copy of the connection's descriptor, taken from the socket that made the
// connection: Qt's socket lets go of its descriptor when it sees the printer close, while what the
// printer acknowledged must still be read then.
class LanConnection final
{
public:
    // What the printer sends is sorted by reader, which must outlive the connection.
    explicit LanConnection(AnswerReader& reader) : reader_(reader) {}
    ~LanConnection();
    LanConnection(const LanConnection&) = delete;
    LanConnection& operator=(const LanConnection&) = delete;

    // Takes over the connection socket has just made, with small blocks sent at once (the callers'
    // waits are timed from the moment bytes leave). The socket is aborted and may be deleted then.
    // False, with the system's reason in error(), when the descriptor cannot be copied.
    bool adopt(QTcpSocket& socket);
    bool isOpen() const { return fd_ >= 0; }
    // For an event loop to watch; -1 once dropped.
    int descriptor() const { return fd_; }
    int error() const { return error_; }

    // Also given every byte read, before it is sorted (to keep what the printer sent).
    void setTap(std::function<void(QByteArrayView)> tap) { tap_ = std::move(tap); }

    struct Write
    {
        enum class State {
            Moved,  // `bytes` of them were handed to the system (possibly fewer than offered)
            Full,   // the system takes nothing now: wait until the connection is writable
            Held,   // the printer said XOFF: nothing goes out until it says XON
            Failed, // the connection broke; `error` is the system's error number
        };
        State state = State::Moved;
        qint64 bytes = 0;
        int error = 0;
    };
    // Hands bytes to the system as far as it takes them now. While the printer holds the data
    // (its last flow control byte was XOFF) nothing goes out, unless evenWhenHeld: a short reply
    // the printer waits for in the middle of its own answer (ACK, NAK, CAN).
    Write write(QByteArrayView bytes, bool evenWhenHeld = false);

    enum class Read {
        Open,       // everything that came was read; more may come
        PeerClosed, // the printer closed its side: nothing more will come
        Failed,     // the connection broke; error() says why
    };
    // Reads everything the system holds of the printer's bytes and sorts it.
    Read read();
    bool peerClosed() const { return peerClosed_; }
    // The printer's last flow control byte was XOFF.
    bool held() const { return reader_.paused(); }

    // Bytes handed to the system since the connection was adopted.
    qint64 sent() const { return sent_; }
    // Bytes the printer has not acknowledged yet; 0 once the connection is dropped, and once the
    // end of the stream was said (the printer had every byte then; only the end itself is left).
    int unacknowledged() const;
    // Bytes the printer acknowledged, also after the connection was dropped.
    qint64 taken() const;
    // Whether the printer took every byte, is still taking them, reset or broke the connection.
    SocketDrain drain() const;

    // Once the printer acknowledged every byte: the end of the stream is said (a half-close), and
    // the connection is kept to watch what the printer does with it.
    void finishSending();
    // While the connection closes (the caller reads what still comes): the system's error number
    // when the connection broke (a reset), 0 when it is fine or the printer closed it in good order.
    int closingError();
    // Lets go of the connection; with reset, the system discards what it still holds for the
    // printer instead of sending it on later (a failed or stopped send).
    void drop(bool reset);

private:
    AnswerReader& reader_;
    std::function<void(QByteArrayView)> tap_;
    QByteArray early_; // taken from the socket with the connection, read at the first read()
    int fd_ = -1;
    int error_ = 0;
    bool peerClosed_ = false;
    bool finished_ = false; // finishSending() was called
    qint64 sent_ = 0;
    qint64 taken_ = 0; // what the printer had acknowledged when the connection was dropped
};
