#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <atomic>
#include <chrono>
#include <thread>

// A printer whose buffer fills: sits on 127.0.0.1 in front of a printer that answers (the virtual
// printer on `upstream`), passes every byte both ways, and says XOFF to the sender as the
// connection opens or once the sender's first `xoffAfter` bytes have come, then XON `xonAfter`
// later (never when zero). It counts the bytes of data that came while it held the sender back,
// leaving out those already on their way when it said XOFF mid-stream (`inFlight`) and what a printer takes
// at any time: real-time questions (DLE EOT n, DLE ENQ n) and the replies it waits for (ACK, NAK,
// CAN). Every byte is passed on all the same, as a printer's buffer would still take it.
class XoffRelay final
{
public:
    struct Options
    {
        qint64 xoffAfter = 0;                    // 0: XOFF as the connection opens
        std::chrono::milliseconds xonAfter{0};   // 0: never XON
        std::chrono::milliseconds inFlight{100}; // bytes this soon after the XOFF are not counted
        int firstHeld = 0;                       // the first connection that gets the XOFF, from 0
        int connections = 1;                     // and how many from there
    };

    XoffRelay(quint16 upstream, const Options& options);
    ~XoffRelay();
    XoffRelay(const XoffRelay&) = delete;
    XoffRelay& operator=(const XoffRelay&) = delete;

    quint16 port() const { return port_; }
    // Bytes of data that came while the sender was held back.
    qint64 bytesWhileHeld() const { return held_; }
    // Whether the XOFF was said, and the sender's bytes in all.
    bool xoffSaid() const { return xoffSaid_; }
    qint64 received() const { return received_; }
    // Waits until every connection was closed by both sides.
    bool waitForQuiet(std::chrono::milliseconds timeout) const;

private:
    void serve();

    Options options_;
    quint16 upstream_ = 0;
    quint16 port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> held_{0};
    std::atomic<qint64> received_{0};
    std::atomic<bool> xoffSaid_{false};
    std::atomic<int> open_{0};
    std::thread thread_;
};
