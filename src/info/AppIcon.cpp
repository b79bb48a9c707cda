#include "info/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Drawn on a 64 × 64 grid, the SVG's own.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);

    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
    painter.setBrush(Qt::white);
    painter.save();
    painter.translate(32, 16);
    painter.rotate(-8);
    painter.drawRect(QRectF(-16, -12, 32, 24));
    painter.restore();

    painter.setPen(QPen(QColor(0x3a, 0x0a, 0x0a), 1.5));
    painter.setBrush(QColor(0x8b, 0x1a, 0x1a));
    painter.drawRoundedRect(QRectF(6, 26, 52, 32), 4, 4);
    painter.setBrush(QColor(0xb0, 0x30, 0x30));
    painter.drawRoundedRect(QRectF(4, 20, 56, 12), 3, 3);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd4, 0xa0, 0x17));
    painter.drawRect(QRectF(29, 20, 6, 38));
    painter.setPen(QPen(QColor(0x8a, 0x62, 0x00), 1.2));
    painter.drawEllipse(QPointF(32, 26), 5, 5);
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(size));
    return icon;
}
