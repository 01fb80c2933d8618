#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace corvatine {

namespace {

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    painter.setPen(QPen(QColor(160, 160, 164), unit));
    painter.setBrush(QColor(16, 24, 40));
    painter.drawRoundedRect(QRectF(0.5 * unit, 2 * unit, 15 * unit, 12 * unit), unit, unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    const qreal barLengths[] = {9, 6, 11};
    for (int bar = 0; bar < 3; ++bar) {
        painter.drawRect(
            QRectF(2.5 * unit, (4.5 + 3 * bar) * unit, barLengths[bar] * unit, 1.6 * unit));
    }
    return pixmap;
}

} // namespace

QIcon AppIcon() {
    static const QIcon icon = [] {
        QIcon drawn;
        for (int size : {16, 22, 24, 32, 48, 64}) {
            drawn.addPixmap(DrawIcon(size));
        }
        return drawn;
    }();
    return icon;
}

} // namespace corvatine
