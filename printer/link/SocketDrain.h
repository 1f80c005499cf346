#pragma once

#include <QString>

// What the system knows of a TCP connection whose bytes are on their way to a printer. Shared by
// every network send, so that a printer that resets the connection is told apart from one that
// took everything in one place only.
struct SocketDrain
{
    enum class State {
        Taken,    // the printer acknowledged every byte
        Draining, // `left` bytes wait for the printer's acknowledgement
        Reset,    // the printer reset the connection
        Broken,   // the connection failed; `error` is the system's error number
    };
    State state = State::Taken;
    int left = 0;
    int error = 0;
};

// Looks at a connected socket. A reset empties the queue of unacknowledged bytes, so the queue is
// read first and the connection's state after it: an empty queue is only a success while the
// connection is still up.
SocketDrain socketDrain(int fd);

// Bytes the system holds for the printer that it has not acknowledged; 0 when it cannot tell.
int socketUnacknowledged(int fd);

// Makes closing the socket a reset: the system discards what it still holds for the printer
// instead of sending it on after the sender let go of it (a failed or stopped send).
void resetOnClose(int fd);

// The system's words for an error number.
QString systemError(int error);
