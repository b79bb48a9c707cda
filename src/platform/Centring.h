#pragma once

#include <functional>

class QWidget;

namespace platform {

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
