#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the event loop, where it is safe to close windows.
// Signals are caught from construction on; they are answered once listen() was called.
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
};
