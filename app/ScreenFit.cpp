#include "app/ScreenFit.h"

#include "app/MessageBoxFacade.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void ScreenFit::install()
{
    if (!qApp || qApp->findChild<ScreenFit*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new ScreenFit(qApp));
}

int ScreenFit::titleWidth(const QString& title)
{
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) +
           MessageBoxFacade::TitleBarAllowance;
}

void ScreenFit::fit(QWidget* window)
{
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window manager's frame, where there is one yet; before the first show it is not known.
    const QSize decoration = window->frameGeometry().size() - window->size();
    const QSize room = available.size() - decoration;
    QSize size = window->size();
    // Wide enough for its title, where it may be made wider: a window manager cuts a longer title.
    const int titleWidth = ScreenFit::titleWidth(window->windowTitle());
    if (!(window->windowFlags() & Qt::FramelessWindowHint) && size.width() < titleWidth &&
        window->maximumWidth() > window->minimumWidth()) {
        size.setWidth(std::min({titleWidth, window->maximumWidth(), room.width()}));
        window->resize(size);
    }
    if (size.width() > room.width() || size.height() > room.height()) {
        size = size.boundedTo(room).expandedTo(window->minimumSize().boundedTo(room));
        window->resize(size);
    }
    QRect frame(window->frameGeometry().topLeft(), size + decoration);
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    if (frame.topLeft() != window->frameGeometry().topLeft())
        window->move(frame.topLeft());
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::ToolTip && type != Qt::Popup)
            fit(widget);
    }
    return false;
}
