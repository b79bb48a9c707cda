#include "info/AppIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// Drawn on a 64 × 64 grid, the SVG's own, into `square`.
void drawIcon(QPainter &painter, const QRectF &square)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(square.width() / 64.0, square.height() / 64.0);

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
    painter.restore();
}

// Draws the icon afresh at whatever size and scale it is asked for, so it stays sharp on every
// screen and in every task bar.
class DrawnIconEngine : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        drawIcon(*painter,
                 QRectF(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side));
    }

    // QIcon asks for the device pixels a screen needs and sets the pixel ratio itself.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, pixmap.rect(), mode, state);
        }
        if (mode != QIcon::Normal) {
            QStyleOption option;
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine *clone() const override { return new DrawnIconEngine; }
};

} // namespace

QIcon programIcon()
{
    return QIcon(new DrawnIconEngine);
}
