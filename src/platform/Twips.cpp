#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace platform {

namespace {

constexpr double kTwipsPerInch = 1440.0;

QScreen *screen()
{
    return QGuiApplication::primaryScreen();
}

double dpiX()
{
    QScreen *s = screen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double dpiY()
{
    QScreen *s = screen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

} // namespace

double twipsPerPixelX()
{
    return kTwipsPerInch / dpiX();
}

double twipsPerPixelY()
{
    return kTwipsPerInch / dpiY();
}

int twipsToPixelsX(double twips)
{
    return static_cast<int>(std::lround(twips / twipsPerPixelX()));
}

int twipsToPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips / twipsPerPixelY()));
}

double pixelsToTwipsX(double pixels)
{
    return pixels * twipsPerPixelX();
}

double pixelsToTwipsY(double pixels)
{
    return pixels * twipsPerPixelY();
}

QRect twipsToPixels(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

QSize twipsToPixels(QSize twips)
{
    return QSize(twipsToPixelsX(twips.width()), twipsToPixelsY(twips.height()));
}

void placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsToPixels(left, top, width, height));
}

QSize screenSizeTwips()
{
    QScreen *s = screen();
    const QSize pixels = s ? s->size() : QSize(1024, 768);
    return QSize(static_cast<int>(std::lround(pixelsToTwipsX(pixels.width()))),
                 static_cast<int>(std::lround(pixelsToTwipsY(pixels.height()))));
}

} // namespace platform
