#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the event loop, where it is safe to close windows.
// Signals are caught from construction on; they are answered once listen() was called. Closers
// may live side by side (each is told); when the last goes, the handlers from before come back.
class SignalCloser final : public QObject
{
    Q_OBJECT

public:
    explicit SignalCloser(std::function<void()> onSignal, QObject* parent = nullptr);
    ~SignalCloser() override;

    void listen();

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    int pair_[2] = {-1, -1}; // the signal handler writes to 0, the notifier reads 1
    int slot_ = -1;
};
