#pragma once

#include "platform/SingleInstance.h"

class QWidget;

namespace platform {

// Brings a shown window to the front for the user action that `token` stands for (a second start
// from a file manager). Wayland lets a window take the focus only with the launcher's token, which
// Qt's Wayland plugin reads from XDG_ACTIVATION_TOKEN when the window asks for the focus. On X11
// the window carries the startup id, asks for the focus at the time of the launch, and ends the
// launch's busy feedback, which the second start, having no window, never ends. Without a token
// the window only asks for the focus.
void activateByToken(QWidget *window, const ActivationToken &token);

} // namespace platform
