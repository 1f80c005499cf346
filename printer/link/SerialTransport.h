#pragma once

#include "printer/link/ChannelTransport.h"
#include "printer/link/ModemLines.h"

#include <memory>

class QSerialPort;

// A serial line (COMn:): the format and handshake of the settings, DSR waited for before each send,
// the bytes paced through a small buffer of the port's and drained after each send.
class SerialTransport final : public ChannelTransport
{
public:
    SerialTransport(ChannelHost& host, ModemLines& lines, qsizetype receiveBound);
    ~SerialTransport() override;

    void open() override;
    bool ready() override;
    void send(const QByteArray& bytes, Flow flow) override;
    bool receive() override;
    bool canAnswer() const override { return serial_ != nullptr; }
    void close() override;
    QString printerName() const override;

private:
    QString port() const;
    bool dsrReady();
    bool pump();
    void read();
    bool waitForRoom();
    void drain();

    ModemLines& lines_;
    qsizetype receiveBound_;
    std::unique_ptr<QSerialPort> serial_;
    QString device_;
    QByteArray pending_;
    bool dsrUnknown_ = false;
};
