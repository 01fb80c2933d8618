#include "app/AppIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace corvatine {

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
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
    painter.end();
    return image;
}

QIcon AppIcon() {
    static const QIcon icon = [] {
        QIcon drawn;
        for (int size : kAppIconSizes) {
            drawn.addPixmap(QPixmap::fromImage(AppIconImage(size)));
        }
        return drawn;
    }();
    return icon;
}

} // namespace corvatine
