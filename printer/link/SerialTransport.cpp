#include "printer/link/SerialTransport.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "printer/link/Devices.h"
#include "printer/link/OutputChannel.h"
#include "printer/link/SocketDrain.h"

#include <QSerialPort>

#include <cerrno>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Format text "19200,N,8,1" as the port was given it.
struct SerialFormat
{
    qint32 baud = 19200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    bool valid = false;
};

SerialFormat parseSerialFormat(const QString& text)
{
    SerialFormat f;
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return f;
    bool ok = false;
    f.baud = parts[0].toInt(&ok);
    if (!ok || f.baud <= 0)
        return f;
    const QString parity = parts[1].toUpper();
    if (parity == u"N")
        f.parity = QSerialPort::NoParity;
    else if (parity == u"O")
        f.parity = QSerialPort::OddParity;
    else if (parity == u"E")
        f.parity = QSerialPort::EvenParity;
    else
        return f;
    if (parts[2] == u"7")
        f.dataBits = QSerialPort::Data7;
    else if (parts[2] == u"8")
        f.dataBits = QSerialPort::Data8;
    else
        return f;
    if (parts[3] == u"1")
        f.stopBits = QSerialPort::OneStop;
    else if (parts[3] == u"2")
        f.stopBits = QSerialPort::TwoStop;
    else
        return f;
    f.valid = true;
    return f;
}

} // namespace

SerialTransport::SerialTransport(ChannelHost& host, ModemLines& lines, qsizetype receiveBound)
    : ChannelTransport(host), lines_(lines), receiveBound_(receiveBound)
{}

SerialTransport::~SerialTransport() = default;

QString SerialTransport::port() const
{
    return QStringLiteral("COM%1: (%2)").arg(host_.state().MSComm.CommPort).arg(device_);
}

QString SerialTransport::printerName() const
{
    return QStringLiteral("the printer on %1").arg(port());
}

void SerialTransport::open()
{
    AppState& state = host_.state();
    device_ = PortDevices::serial(state.AppSettings, state.MSComm.CommPort);

    const SerialFormat format = parseSerialFormat(state.MSComm.Settings);
    if (!format.valid) {
        host_.fail(QStringLiteral("%1: the serial format \"%2\" is not valid").arg(port(), state.MSComm.Settings));
        return;
    }
    serial_ = std::make_unique<QSerialPort>();
    serial_->setPortName(device_);
    if (!serial_->open(QIODevice::ReadWrite)) {
        host_.fail(QStringLiteral("%1 cannot be opened: %2").arg(port(), serial_->errorString()));
        serial_.reset();
        return;
    }
    // The printer's own bytes (status, echoes) are dropped; the port holds only a few of them.
    serial_->setReadBufferSize(receiveBound_);
    // DTR/DSR is not handed to the port: the program waits for DSR itself before each send.
    const bool set = serial_->setBaudRate(format.baud) && serial_->setParity(format.parity) &&
                     serial_->setDataBits(format.dataBits) && serial_->setStopBits(format.stopBits) &&
                     serial_->setFlowControl(state.MSComm.Handshaking == 1 ? QSerialPort::SoftwareControl
                                                                           : QSerialPort::NoFlowControl);
    if (!set) {
        host_.fail(
            QStringLiteral("%1 refuses the format %2: %3").arg(port(), state.MSComm.Settings, serial_->errorString()));
        return;
    }
    WaitMs(host_.clock(), 200);
    serial_->clear(QSerialPort::AllDirections);

    if (dsrReady()) {
        state.SendError = false;
        return;
    }
    if (dsrUnknown_) {
        const QString why =
            QStringLiteral("%1 cannot report the DSR line, so the program cannot tell whether the printer is "
                           "ready. If the printer is connected and switched on, add the line COMDSR=Ignore to %2 "
                           "to send without waiting for DSR.")
                .arg(port(), QString::fromLatin1(SettingsFileName));
        host_.fail(why);
        host_.observer().setupProblem(why);
    } else {
        host_.fail(QStringLiteral("%1: the printer is not ready (DSR is not asserted)").arg(port()));
    }
}

bool SerialTransport::dsrReady()
{
    if (!serial_ || !serial_->isOpen())
        return false;
    if (host_.state().AppSettings.ComIgnoreDsr)
        return true;
    const std::optional<bool> dsr = lines_.dataSetReady(*serial_);
    if (!dsr) {
        dsrUnknown_ = true;
        return false;
    }
    return *dsr;
}

// Waits for DSR before each send.
bool SerialTransport::ready()
{
    const auto start = host_.clock().now();
    bool ready = dsrReady();
    while (!ready && !dsrUnknown_ && serial_ && !host_.stopRequested() && !host_.timedOut(start)) {
        poll(start);
        ready = dsrReady();
    }
    if (!ready) {
        host_.fail(dsrUnknown_ ? QStringLiteral("%1 cannot report the DSR line").arg(port())
                               : QStringLiteral("%1: the printer was not ready (DSR) within %2 seconds")
                                     .arg(port())
                                     .arg(busySeconds()));
    }
    return ready;
}

void SerialTransport::send(const QByteArray& bytes, Flow)
{
    AppState& state = host_.state();
    for (const char byte : bytes) {
        if (pending_.size() >= OutputChannel::SerialBufferSize && !waitForRoom())
            return;
        pending_.append(byte);
        host_.sent(1);
        pump();
        if (state.StopRequest || state.SendError)
            return;
    }
    if (!state.SendError && !state.StopRequest)
        drain();
}

// Hands what the driver takes of the serial control's buffer to it. False on a port error.
bool SerialTransport::pump()
{
    if (!serial_ || !serial_->isOpen()) {
        host_.fail(QStringLiteral("%1 is closed").arg(port()));
        return false;
    }
    read();
    const int fd = int(serial_->handle());
    while (!pending_.isEmpty()) {
        const ssize_t n = ::write(fd, pending_.constData(), size_t(pending_.size()));
        if (n > 0) {
            pending_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        host_.fail(QStringLiteral("%1 failed: %2").arg(port(), systemError(n < 0 ? errno : EIO)));
        return false;
    }
    return true;
}

void SerialTransport::read()
{
    char piece[1024];
    while (serial_ && serial_->bytesAvailable() > 0) {
        const qint64 n = serial_->read(piece, sizeof piece);
        if (n <= 0)
            break;
        host_.received(QByteArrayView(piece, n));
    }
}

bool SerialTransport::waitForRoom()
{
    const auto start = host_.clock().now();
    while (pending_.size() >= OutputChannel::SerialBufferSize) {
        if (!pump())
            return false;
        if (pending_.size() < OutputChannel::SerialBufferSize)
            break;
        if (host_.stopRequested())
            return false;
        if (host_.timedOut(start)) {
            host_.explain(tookNothing());
            host_.fail(QStringLiteral("%1 took no data for %2 seconds").arg(port()).arg(busySeconds()));
            return false;
        }
        poll(start);
    }
    return true;
}

// Waits until every byte has left the port: the control's buffer and the driver's. The time-out
// counts from the last byte that left, so a slow line that keeps moving never fails.
void SerialTransport::drain()
{
    auto start = host_.clock().now();
    qint64 left = -1;
    for (;;) {
        if (!pump())
            return;
        int queued = 0;
        const bool known = ::ioctl(int(serial_->handle()), TIOCOUTQ, &queued) == 0;
        if (pending_.isEmpty() && known && queued == 0)
            return;
        if (pending_.isEmpty() && queued < 0)
            return;
        const qint64 now = pending_.size() + std::max(queued, 0);
        if (left >= 0 && now < left)
            start = host_.clock().now();
        left = now;
        if (host_.stopRequested())
            return;
        if (host_.timedOut(start)) {
            host_.fail(
                QStringLiteral("%1: the data did not leave the port within %2 seconds").arg(port()).arg(busySeconds()));
            return;
        }
        poll(start);
    }
}

bool SerialTransport::receive()
{
    if (!serial_ || !serial_->isOpen())
        return ChannelTransport::receive();
    read();
    // Without the event loop the port object learns of nothing new: read the line itself.
    char piece[1024];
    const int fd = int(serial_->handle());
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n > 0) {
            host_.received(QByteArrayView(piece, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        host_.fail(QStringLiteral("%1 failed: %2").arg(port(), systemError(errno)));
        return false;
    }
}

void SerialTransport::close()
{
    if (serial_) {
        const AppState& state = host_.state();
        // Bytes the port took go out unless the operation stopped or failed; then they are
        // dropped, so that nothing more reaches the printer.
        if (!state.SendError && !state.StopRequest)
            drain();
        if (state.SendError || state.StopRequest)
            serial_->clear(QSerialPort::Output);
        serial_->close();
        serial_.reset();
    }
    pending_.clear();
}
