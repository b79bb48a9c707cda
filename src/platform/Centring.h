#pragma once

#include <QRect>

#include <functional>

class QWidget;

namespace platform {

// A top-level window's place and size with the window manager's frame, as the window manager
// says it is now (_NET_FRAME_EXTENTS). Qt keeps the frame it measured first, and under load that
// can be the frame window of one pixel a window manager makes before it sizes it. Without the
// property (no window manager, not X) Qt's own figure.
QRect outerGeometry(const QWidget *window);

// Moves a top-level window so that its frame's top left corner stands at `topLeft`, by the frame
// that outerGeometry() gives; QWidget::move places it by the frame Qt measured first.
void moveOuterTo(QWidget *window, QPoint topLeft);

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
