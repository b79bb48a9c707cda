#include "platform/Centring.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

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

// Sees the X events before Qt handles them; the call it makes is queued, so it runs once Qt has
// taken in what the event says.
class PropertyWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    PropertyWatch(QWidget *window, std::function<void()> changed)
        : QObject(window), m_window(window->winId()), m_changed(std::move(changed))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PropertyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            static_cast<const xcb_property_notify_event_t *>(message)->window == m_window)
            QMetaObject::invokeMethod(this, m_changed, Qt::QueuedConnection);
        return false;
    }

private:
    WId m_window;
    std::function<void()> m_changed;
};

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
        auto *watch = new PropertyWatch(window, [this] { look(); });
        watch->setParent(this);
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
        Q_UNUSED(watched);
        look();
        return false;
    }

private:
    void look()
    {
        if (!m_window || !m_window->windowHandle() || !m_window->windowHandle()->isExposed())
            return;
        // A frame not around the window yet is a passing size of the window manager's.
        const QRect outer = m_window->frameGeometry();
        if (outer != m_window->geometry() && outer.contains(m_window->geometry()) && outer.size() != m_centredSize) {
            m_centredSize = outer.size();
            centreNow(m_window);
        }
    }

    QPointer<QWidget> m_window;
    QSize m_centredSize;
};

} // namespace

void watchWindowProperties(QWidget *window, std::function<void()> changed)
{
    new PropertyWatch(window, std::move(changed));
}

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
