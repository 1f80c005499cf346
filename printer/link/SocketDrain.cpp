#include "printer/link/SocketDrain.h"

#include <cerrno>
#include <cstring>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

SocketDrain socketDrain(int fd)
{
    SocketDrain drain;
    int left = 0;
    if (::ioctl(fd, SIOCOUTQ, &left) != 0) {
        // Not a connection (any more): nothing tells that the printer took the bytes.
        drain.state = SocketDrain::State::Broken;
        drain.error = errno;
        return drain;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
        drain.state = SocketDrain::State::Broken;
        drain.error = error;
        return drain;
    }
    tcp_info info{};
    length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_CLOSE) {
        drain.state = SocketDrain::State::Reset;
        return drain;
    }
    if (left > 0) {
        drain.state = SocketDrain::State::Draining;
        drain.left = left;
    }
    return drain;
}

int socketUnacknowledged(int fd)
{
    int left = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &left) != 0)
        return 0;
    return left;
}

void resetOnClose(int fd)
{
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
