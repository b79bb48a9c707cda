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

// Keeps a shown window in the middle of the screen while its outer size settles: the window
// manager tells the frame's size in a property of its own, which may come after the window shows,
// and a message box may size itself again after showing. A move by the user changes no size and
// is left alone; the watch ends when the window hides.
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
        case QEvent::Hide:
            deleteLater();
            return false;
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FocusIn:
            break;
        default:
            return false;
        }
        if (!m_window || !static_cast<QWindow *>(watched)->isExposed())
            return false;
        // A frame not around the window yet is a passing size of the window manager's.
        const QRect outer = m_window->frameGeometry();
        if (outer != m_window->geometry() && outer.contains(m_window->geometry()) && outer.size() != m_centredSize) {
            m_centredSize = outer.size();
            centreNow(m_window);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QSize m_centredSize;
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
