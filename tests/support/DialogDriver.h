#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs `act` on the next modal dialog of type Dialog once it is open. Modal dialogs block in
// their own event loop, so the check polls from a timer that runs inside that loop.
template <typename Dialog> class WhenDialogOpens
{
public:
    explicit WhenDialogOpens(std::function<void(Dialog*)> act) : act_(std::move(act))
    {
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Keys and focus belong to the dialog only once it is the active window; on a busy
            // machine that can come a little after it shows.
            if (!dialog->isActiveWindow() && ++waitedForActivation_ < 100)
                return;
            timer_->stop();
            seen_ = true;
            act_(dialog);
        });
        timer_->start();
    }

    bool seen() const { return seen_; }

private:
    std::function<void(Dialog*)> act_;
    std::unique_ptr<QTimer> timer_;
    bool seen_ = false;
    int waitedForActivation_ = 0;
};
