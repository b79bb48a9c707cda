#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// Window designs are measured in twips, 1440 to the inch at the screen's logical resolution.
double twipsPerPixelX();
double twipsPerPixelY();
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
// Pixels may be a fraction: a window manager's frame at a scale other than 1.
double pixelsToTwipsX(double pixels);
double pixelsToTwipsY(double pixels);

QRect twipsToPixels(int left, int top, int width, int height);
QSize twipsToPixels(QSize twips);

// Places a widget at a design position and size given in twips, relative to its parent.
void placeTwips(QWidget *widget, int left, int top, int width, int height);

// The screen's size in twips.
QSize screenSizeTwips();

} // namespace platform
