#include "XoffRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char Xoff = 0x13;
constexpr char Xon = 0x11;

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

void sendAll(int fd, const char* bytes, qsizetype size)
{
    qsizetype at = 0;
    while (at < size) {
        const ssize_t n = ::send(fd, bytes + at, size_t(size - at), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) {
                pollfd one{fd, POLLOUT, 0};
                ::poll(&one, 1, 50);
                continue;
            }
            return;
        }
        at += n;
    }
}

// The bytes of a piece that are data: real-time questions and the lone replies a printer waits
// for are not.
qint64 dataBytes(const QByteArray& piece)
{
    qint64 data = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const uchar b = uchar(piece[i]);
        if (b == 0x10 && i + 2 < piece.size() && (piece[i + 1] == 0x04 || piece[i + 1] == 0x05)) {
            i += 2;
            continue;
        }
        if (b == 0x06 || b == 0x15 || b == 0x18)
            continue;
        ++data;
    }
    return data;
}

struct Pair
{
    int sender = -1;
    int printer = -1;
    bool senderDone = false;  // the sender closed its side
    bool printerDone = false; // the printer closed its side
    bool holds = false;       // gets the XOFF
    bool held = false;
    bool xonSaid = false;
    Clock::time_point heldSince;
    qint64 fromSender = 0;
};

} // namespace

XoffRelay::XoffRelay(quint16 upstream, const Options& options) : options_(options), upstream_(upstream)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = loopback(0);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    ::listen(listener_, 16);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { serve(); });
}

XoffRelay::~XoffRelay()
{
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

bool XoffRelay::waitForQuiet(std::chrono::milliseconds timeout) const
{
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        if (open_ == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return open_ == 0;
}

void XoffRelay::serve()
{
    std::vector<std::unique_ptr<Pair>> pairs;
    int accepted = 0;
    char piece[16384];
    auto holdNow = [this](Pair& pair) {
        sendAll(pair.sender, &Xoff, 1);
        pair.held = true;
        pair.heldSince = Clock::now();
        xoffSaid_ = true;
    };
    while (!stopping_) {
        const auto now = Clock::now();
        for (const auto& pair : pairs) {
            if (pair->held && !pair->xonSaid && options_.xonAfter.count() > 0 &&
                now - pair->heldSince >= options_.xonAfter) {
                sendAll(pair->sender, &Xon, 1);
                pair->held = false;
                pair->xonSaid = true;
            }
        }
        std::vector<pollfd> watched{{listener_, POLLIN, 0}};
        for (const auto& pair : pairs) {
            watched.push_back({pair->senderDone ? -1 : pair->sender, POLLIN, 0});
            watched.push_back({pair->printerDone ? -1 : pair->printer, POLLIN, 0});
        }
        if (::poll(watched.data(), nfds_t(watched.size()), 10) <= 0)
            continue;
        if (watched[0].revents & POLLIN) {
            const int sender = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (sender >= 0) {
                auto pair = std::make_unique<Pair>();
                pair->sender = sender;
                pair->printer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in to = loopback(upstream_);
                if (::connect(pair->printer, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                    ::close(pair->printer);
                    ::close(sender);
                } else {
                    const int index = accepted++;
                    pair->holds = index >= options_.firstHeld && index < options_.firstHeld + options_.connections;
                    ++open_;
                    if (pair->holds && options_.xoffAfter == 0)
                        holdNow(*pair);
                    pairs.push_back(std::move(pair));
                }
            }
        }
        // A connection taken just now is not among those polled.
        const std::size_t polled = (watched.size() - 1) / 2;
        for (std::size_t i = 0; i < polled; ++i) {
            Pair& pair = *pairs[i];
            const short fromSender = watched[1 + 2 * i].revents;
            const short fromPrinter = watched[2 + 2 * i].revents;
            if (fromSender & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(pair.sender, piece, sizeof piece, MSG_DONTWAIT);
                if (n > 0) {
                    const QByteArray bytes(piece, n);
                    received_ += n;
                    // Said as the connection opened, the XOFF was there before any byte.
                    const auto slack = options_.xoffAfter == 0 ? Clock::duration::zero() : options_.inFlight;
                    if (pair.held && Clock::now() - pair.heldSince >= slack)
                        held_ += dataBytes(bytes);
                    pair.fromSender += n;
                    sendAll(pair.printer, piece, n);
                    // The bytes beyond the mark were on their way already.
                    if (pair.holds && !pair.held && !pair.xonSaid && options_.xoffAfter > 0 &&
                        pair.fromSender >= options_.xoffAfter)
                        holdNow(pair);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    pair.senderDone = true;
                    ::shutdown(pair.printer, SHUT_WR);
                }
            }
            if (fromPrinter & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(pair.printer, piece, sizeof piece, MSG_DONTWAIT);
                if (n > 0) {
                    sendAll(pair.sender, piece, n);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    pair.printerDone = true;
                    ::shutdown(pair.sender, SHUT_WR);
                }
            }
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            if ((*it)->senderDone && (*it)->printerDone) {
                ::close((*it)->sender);
                ::close((*it)->printer);
                --open_;
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& pair : pairs) {
        ::close(pair->sender);
        ::close(pair->printer);
    }
}
