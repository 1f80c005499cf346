#include "app/SignalCloser.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler can reach nothing but global state: the write ends of the pairs of the closers
// that live, one slot each, so that a second closer adds to the first instead of replacing it.
constexpr int Slots = 8;
std::atomic<int> writeEnds[Slots] = {-1, -1, -1, -1, -1, -1, -1, -1};

// The handlers in place before the first closer, put back when the last one goes.
int closers = 0;
struct sigaction previousTerm = {};
struct sigaction previousInt = {};

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    for (auto& end : writeEnds) {
        const int fd = end.load();
        if (fd >= 0)
            [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalCloser::SignalCloser(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    // A burst of signals must never block the handler.
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    for (int i = 0; i < Slots; ++i) {
        int free = -1;
        if (writeEnds[i].compare_exchange_strong(free, pair[0])) {
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return;
    }
    pair_[0] = pair[0];
    pair_[1] = pair[1];
    notifier_ = new QSocketNotifier(pair_[1], QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const auto read = ::read(pair_[1], &byte, 1);
        onSignal_();
    });
    if (closers++ == 0) {
        struct sigaction action = {};
        action.sa_handler = ::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &previousTerm);
        sigaction(SIGINT, &action, &previousInt);
    }
}

void SignalCloser::listen()
{
    if (notifier_)
        notifier_->setEnabled(true);
}

SignalCloser::~SignalCloser()
{
    if (slot_ < 0)
        return;
    if (--closers == 0) {
        sigaction(SIGTERM, &previousTerm, nullptr);
        sigaction(SIGINT, &previousInt, nullptr);
    }
    writeEnds[slot_] = -1;
    delete notifier_;
    ::close(pair_[0]);
    ::close(pair_[1]);
}
