#pragma once

#include <optional>

class QSerialPort;

// Reads the serial port's modem lines. The program asks only for DSR, the printer's "ready".
// Tests, and devices that cannot report their lines, supply their own.
class ModemLines
{
public:
    virtual ~ModemLines() = default;
    // True while DSR is asserted; nothing when the device cannot tell.
    virtual std::optional<bool> dataSetReady(QSerialPort& port) = 0;
};

// The lines as the serial driver reports them.
class PortModemLines final : public ModemLines
{
public:
    std::optional<bool> dataSetReady(QSerialPort& port) override;
};
