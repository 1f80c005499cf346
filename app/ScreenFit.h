#pragma once

#include <QObject>

class QWidget;

// Keeps every window of the program on its screen: a window or dialog that would open larger than
// the screen's free area (a dialog sized for a large screen, or any window at 200 % scale) is made
// to fit it, and one that reaches past an edge is moved back. A window narrower than its title is
// widened where it can be, so that the window manager shows the title whole. It watches the application, so
// windows made anywhere, by any command, are kept the same way.
class ScreenFit final : public QObject
{
    Q_OBJECT

public:
    // Installs one watcher on the application; later calls do nothing.
    static void install();
    // Fits one window to its screen now.
    static void fit(QWidget* window);
    // How wide a window must be for the window manager to show title whole.
    static int titleWidth(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
