#pragma once

#include "printer/link/ChannelTransport.h"
#include "printer/link/LanConnection.h"

#include <memory>

class QTcpSocket;

// A TCP connection to a network printer. Qt's socket makes the connection, in the connect rounds
// the program yields in; from then on LanConnection works it without blocking, polled on the
// channel's clock: bytes are held back while the printer says XOFF, every byte the printer sends is
// sorted as it comes, and a send is over only when the printer acknowledged every byte. After a
// failure or a stop the connection is dropped with a reset, so that nothing queued reaches the
// printer later.
class LanTransport final : public ChannelTransport
{
public:
    // What the printer sends while the connection is made waits in Qt's socket, receiveBound bytes at most.
    LanTransport(ChannelHost& host, qsizetype receiveBound);
    ~LanTransport() override;

    void open() override;
    void send(const QByteArray& bytes, Flow flow) override;
    bool receive() override;
    bool canAnswer() const override { return lan_.isOpen(); }
    void close() override;
    void drop() override;

    qint64 taken(qint64 sent) const override;
    int unacknowledged() const override { return lan_.unacknowledged(); }

    QString printerName() const override;
    QString plainFailure(const QString& failure) const override;
    std::chrono::milliseconds pollStep() const override;

private:
    void onConnected();
    void onSocketError();
    QString explainError(int code) const;
    // The connection broke under the channel's own reads or checks, before the socket saw it: the
    // operator gets the same "LAN ERROR!" report as for an error the socket signals.
    void broke(const QString& why, int code, const QString& description);
    void read();
    bool push(QByteArrayView bytes, Flow flow);
    void drain();
    bool watchClosing();

    qsizetype receiveBound_;
    std::unique_ptr<QTcpSocket> socket_; // while the connection is being made
    QString target_;                     // "192.168.1.20 port 9100", for the plain explanations
    LanConnection lan_;
    bool adopted_ = false;      // the connection was made and handed to lan_
    int answersBeforeData_ = 0; // answers the printer had given when the last data went out
};
