#include "printer/link/LanConnection.h"

#include <QTcpSocket>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

LanConnection::~LanConnection()
{
    drop(true);
}

bool LanConnection::adopt(QTcpSocket& socket)
{
    drop(true);
    // What the printer sent while the socket was connecting (its automatic status) is read first.
    early_ = socket.readAll();
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    fd_ = ::fcntl(int(socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    error_ = fd_ < 0 ? errno : 0;
    // The socket's own handling of the connection ends here: its descriptor closes, the copy
    // keeps the connection open.
    socket.abort();
    peerClosed_ = false;
    finished_ = false;
    sent_ = 0;
    taken_ = 0;
    return fd_ >= 0;
}

LanConnection::Write LanConnection::write(QByteArrayView bytes, bool evenWhenHeld)
{
    Write result;
    if (fd_ < 0) {
        result.state = Write::State::Failed;
        result.error = EBADF;
        return result;
    }
    if (held() && !evenWhenHeld) {
        result.state = Write::State::Held;
        return result;
    }
    while (result.bytes < bytes.size()) {
        const ssize_t n =
            ::send(fd_, bytes.data() + result.bytes, size_t(bytes.size() - result.bytes), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            result.bytes += n;
            sent_ += n;
            continue;
        }
        const int error = n < 0 ? errno : EIO;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (result.bytes == 0)
                result.state = Write::State::Full;
            return result;
        }
        if (result.bytes == 0) {
            result.state = Write::State::Failed;
            result.error = error;
        }
        return result;
    }
    return result;
}

LanConnection::Read LanConnection::read()
{
    if (!early_.isEmpty()) {
        const QByteArray early = std::exchange(early_, {});
        if (tap_)
            tap_(early);
        reader_.feed(early);
    }
    char piece[4096];
    while (fd_ >= 0 && !peerClosed_) {
        const ssize_t n = ::recv(fd_, piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0) {
            const QByteArrayView bytes(piece, n);
            if (tap_)
                tap_(bytes);
            reader_.feed(bytes);
            continue;
        }
        if (n == 0) {
            // Whether the printer took every byte is told by its acknowledgements (or by the
            // reset that follows when it did not), not by its closing.
            peerClosed_ = true;
            break;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            error_ = error;
            return Read::Failed;
        }
        break;
    }
    if (fd_ < 0)
        return Read::Failed;
    return peerClosed_ ? Read::PeerClosed : Read::Open;
}

int LanConnection::unacknowledged() const
{
    return finished_ ? 0 : socketUnacknowledged(fd_);
}

qint64 LanConnection::taken() const
{
    return fd_ >= 0 ? sent_ - unacknowledged() : taken_;
}

SocketDrain LanConnection::drain() const
{
    if (fd_ < 0)
        return {SocketDrain::State::Broken, 0, EBADF};
    return socketDrain(fd_);
}

void LanConnection::finishSending()
{
    if (fd_ < 0)
        return;
    ::shutdown(fd_, SHUT_WR);
    // The system counts the end of the stream as a byte still to be acknowledged.
    finished_ = true;
}

int LanConnection::closingError()
{
    if (fd_ < 0)
        return 0;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        return error;
    return 0;
}

void LanConnection::drop(bool reset)
{
    if (fd_ < 0)
        return;
    taken_ = sent_ - unacknowledged();
    if (reset)
        resetOnClose(fd_);
    ::close(fd_);
    fd_ = -1;
}
