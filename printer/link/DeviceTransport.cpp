#include "printer/link/DeviceTransport.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "printer/link/Devices.h"
#include "printer/link/SocketDrain.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

DeviceTransport::~DeviceTransport()
{
    close();
}

QString DeviceTransport::port() const
{
    return QStringLiteral("LPT%1: (%2)").arg(host_.state().AppSettings.LptPort).arg(path_);
}

QString DeviceTransport::printerName() const
{
    return QStringLiteral("the printer on %1").arg(port());
}

void DeviceTransport::open()
{
    const SettingsRecord& settings = host_.state().AppSettings;
    path_ = PortDevices::parallel(settings, settings.LptPort);
    // Never created: a missing device is an error, not a new file. Non-blocking, so a printer that
    // takes nothing cannot hold the program beyond the communication error timing.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        host_.fail(QStringLiteral("%1 cannot be opened: %2")
                       .arg(port(), error == ENXIO ? QStringLiteral("no printer is reading it") : systemError(error)));
        return;
    }
    WaitMs(host_.clock(), 200);
    host_.state().SendError = false;
}

void DeviceTransport::send(const QByteArray& bytes, Flow)
{
    const AppState& state = host_.state();
    for (const char byte : bytes) {
        if (!writeByte(byte) || state.StopRequest || state.SendError)
            return;
    }
}

bool DeviceTransport::writeByte(char byte)
{
    if (fd_ < 0) {
        host_.fail(QStringLiteral("%1 is not open").arg(port()));
        return false;
    }
    const auto start = host_.clock().now();
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1) {
            host_.sent(1);
            return true;
        }
        const int error = n < 0 ? errno : EIO;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            host_.fail(QStringLiteral("%1 failed: %2").arg(port(), systemError(error)));
            return false;
        }
        if (host_.stopRequested())
            return false;
        if (host_.timedOut(start)) {
            host_.explain(tookNothing());
            host_.fail(QStringLiteral("%1 took no data for %2 seconds").arg(port()).arg(busySeconds()));
            return false;
        }
        poll(start);
    }
}

void DeviceTransport::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
