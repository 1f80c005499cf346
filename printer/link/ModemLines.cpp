#include "printer/link/ModemLines.h"

#include <QSerialPort>

std::optional<bool> PortModemLines::dataSetReady(QSerialPort& port)
{
    port.clearError();
    const QSerialPort::PinoutSignals lines = port.pinoutSignals();
    // Pseudo-terminals and some USB adapters refuse the request: the driver reports an error
    // rather than a line that is down.
    if (port.error() != QSerialPort::NoError)
        return std::nullopt;
    return lines.testFlag(QSerialPort::DataSetReadySignal);
}
