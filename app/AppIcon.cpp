#include "app/AppIcon.h"

#include "shared/AppIconPicture.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace corvatine {

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    using namespace app_icon;
    const qreal unit = size / kUnits;
    painter.setPen(QPen(QColor::fromRgb(kRim), kRimWidth * unit));
    painter.setBrush(QColor::fromRgb(kFace));
    painter.drawRoundedRect(
        QRectF(kFaceLeft * unit, kFaceTop * unit, kFaceWidth * unit, kFaceHeight * unit),
        kCornerRadius * unit, kCornerRadius * unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(kBar));
    for (int bar = 0; bar < 3; ++bar) {
        painter.drawRect(QRectF(kBarLeft * unit, (kFirstBarTop + kBarStep * bar) * unit,
                                kBarLengths[bar] * unit, kBarHeight * unit));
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
