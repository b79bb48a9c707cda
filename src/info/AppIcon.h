#pragma once

#include <QIcon>

// The program's icon, a red letter box tied with a gold cord; data/icons holds the same drawing
// as SVG for the desktop.
QIcon programIcon();
