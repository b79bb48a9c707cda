#pragma once

#include <QFont>

namespace platform {

// The 9-point face the window designs are measured for.
QFont uiFont();

} // namespace platform
