#pragma once

#include <QtGlobal>

// Marks a handler whose work has not been written yet; none may remain when a feature lands.
#define FUMIBAKO_UNBUILT() qWarning("%s: not built yet", Q_FUNC_INFO)
