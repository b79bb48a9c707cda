#include "platform/Centring.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QMarginsF>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace platform {

namespace {

xcb_atom_t frameExtentsAtom(xcb_connection_t *connection)
{
    static const xcb_atom_t atom = [connection] {
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }();
    return atom;
}

// Left, right, top and bottom of the frame in the X server's pixels, when the window manager has
// said them.
std::optional<QMargins> frameExtents(const QWidget *window)
{
    // The offscreen platform answers as X11 too, with no connection.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->windowHandle())
        return std::nullopt;
    const xcb_atom_t atom = frameExtentsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->winId()), atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<QMargins> extents;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return extents;
}

// Qt's pixels are the server's divided by the scale; a frame of an odd number of server pixels is
// a fraction of Qt's.
double scaleOf(const QWidget *window)
{
    return window->devicePixelRatioF();
}

QMarginsF toQtPixels(const QMargins &native, double scale)
{
    return QMarginsF(native.left() / scale, native.top() / scale, native.right() / scale, native.bottom() / scale);
}

// Moves the window so that the top left corner of its frame, of `frame` server pixels, stands at
// `topLeft` in the server's pixels, as near as Qt's grid of scaled pixels allows.
void moveFrameTo(QWidget *window, QPointF topLeft, const QMargins &frame)
{
    const double scale = scaleOf(window);
    const QPointF inner = (topLeft + QPointF(frame.left(), frame.top())) / scale;
    // move() adds the frame Qt believes in to reach the inner corner; take that back out.
    const QPoint believed = window->geometry().topLeft() - window->pos();
    window->move(inner.toPoint() - believed);
}

// The window's own size in the X server's pixels, which at a fractional scale Qt's pixels give only
// to the nearest one.
std::optional<QSize> nativeSize(const QWidget *window)
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->windowHandle())
        return std::nullopt;
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, static_cast<xcb_drawable_t>(window->winId())), nullptr);
    std::optional<QSize> size;
    if (reply)
        size = QSize(reply->width, reply->height);
    std::free(reply);
    return size;
}

void centreNow(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const std::optional<QMargins> frame = frameExtents(window);
    const std::optional<QSize> inner = frame ? nativeSize(window) : std::nullopt;
    if (!frame || !inner) {
        const QSize outer = window->frameGeometry().size();
        window->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
        return;
    }
    // Counted in the server's pixels, where the frame is whole.
    const double scale = scaleOf(window);
    const QSizeF outer(inner->width() + frame->left() + frame->right(),
                       inner->height() + frame->top() + frame->bottom());
    moveFrameTo(window,
                QPointF(area.x() * scale + (area.width() * scale - outer.width()) / 2,
                        area.y() * scale + (area.height() * scale - outer.height()) / 2),
                *frame);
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
        const QRectF outer = outerGeometry(m_window);
        const QRectF inner(m_window->geometry());
        if (outer != inner && outer.contains(inner) && outer.size() != m_centredSize) {
            m_centredSize = outer.size();
            centreNow(m_window);
        }
    }

    QPointer<QWidget> m_window;
    QSizeF m_centredSize;
};

} // namespace

QRectF outerGeometry(const QWidget *window)
{
    if (const std::optional<QMargins> frame = frameExtents(window))
        return QRectF(window->geometry()).marginsAdded(toQtPixels(*frame, scaleOf(window)));
    return window->frameGeometry();
}

void moveOuterTo(QWidget *window, QPointF topLeft)
{
    const std::optional<QMargins> frame = frameExtents(window);
    if (!frame) {
        window->move(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
        return;
    }
    moveFrameTo(window, topLeft * scaleOf(window), *frame);
}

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
