#include "platform/Centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

void centreNow(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize outer = window->frameGeometry().size();
    window->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

// Watches the window from its first exposure until its frame is known, and centres it by it then.
// The window manager tells the frame's size in a property of its own, which may come after the
// window shows, so each exposure, move and activation looks again.
class CentreWhenFramed : public QObject
{
public:
    explicit CentreWhenFramed(QWidget *window) : QObject(window), m_window(window)
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::FocusIn:
            break;
        default:
            return false;
        }
        if (!m_window || !static_cast<QWindow *>(watched)->isExposed())
            return false;
        if (m_window->frameGeometry() != m_window->geometry()) {
            centreNow(m_window);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void centreOnScreen(QWidget *window)
{
    centreNow(window);
    centreOnScreenWhenExposed(window);
}

void centreOnScreenWhenExposed(QWidget *window)
{
    // Made here if the window has no native window yet; its showing would make it anyway.
    window->winId();
    if (window->windowHandle() && !window->windowHandle()->isExposed())
        new CentreWhenFramed(window);
}

} // namespace platform
