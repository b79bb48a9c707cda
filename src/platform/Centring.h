#pragma once

#include <QRect>
#include <QRectF>

#include <functional>

class QWidget;

namespace platform {

// A top-level window's place and size with the window manager's frame, as the window manager
// says it is now (_NET_FRAME_EXTENTS), in Qt's pixels like the window's own geometry. Qt keeps the
// frame it measured first, and under load that can be the frame window of one pixel a window
// manager makes before it sizes it. The window manager tells the frame in the X server's pixels,
// so at a scale other than 1 it may be a fraction of Qt's. Without the property (no window
// manager, not X) Qt's own figure.
QRectF outerGeometry(const QWidget *window);

// Moves a top-level window so that its frame's top left corner stands at `topLeft` (Qt's pixels),
// by the frame that outerGeometry() gives, as near as the screen's pixels allow; QWidget::move
// places it by the frame Qt measured first.
void moveOuterTo(QWidget *window, QPointF topLeft);

// Calls `changed` from the event loop whenever a property of the window's native X window changes,
// as when the window manager tells the size of the frame it put around it. Lives with the window.
void watchWindowProperties(QWidget *window, std::function<void()> changed);

// Centres a top-level window on its screen by its outer size, frame and caption included, now and
// again while that size settles after showing: a window manager frames a window only after it is
// mapped, so the size read before then leaves the frame out.
void centreOnScreen(QWidget *window);

// The same for a window that settles its size only when it shows (a message box): it is centred
// once it is shown and framed.
void centreOnScreenWhenExposed(QWidget *window);

} // namespace platform
