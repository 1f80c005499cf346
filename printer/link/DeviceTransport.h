#pragma once

#include "printer/link/ChannelTransport.h"

// A printer device (LPTn:, a USB printer's /dev/usb/lp*): opened for writing without blocking, so that
// a printer that takes nothing cannot hold the program beyond the communication error timing.
class DeviceTransport final : public ChannelTransport
{
public:
    explicit DeviceTransport(ChannelHost& host) : ChannelTransport(host) {}
    ~DeviceTransport() override;

    void open() override;
    void send(const QByteArray& bytes, Flow flow) override;
    void close() override;
    QString printerName() const override;

private:
    QString port() const;
    bool writeByte(char byte);

    int fd_ = -1;
    QString path_;
};
