#include "display/ScreenText.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace corvatine {

QFont ScreenFont(const QString& family, int points, double dotsPerInch, bool bold) {
    QFont font(family);
    font.setPixelSize(static_cast<int>(std::lround(points * dotsPerInch / 72.0)));
    font.setBold(bold);
    return font;
}

QRect DrawScreenText(QPainter& painter, QPoint topLeft, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    const QPoint baseline = topLeft + QPoint(0, metrics.ascent());
    painter.drawText(baseline, text);
    // Antialiasing and overhanging glyphs may reach a pixel past the nominal box.
    const QRect advanceBox(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height()));
    return advanceBox.united(metrics.boundingRect(text).translated(baseline)).adjusted(-2, -2, 2, 2);
}

QString ClockText(const std::tm& time) {
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &time);
    QString text = QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
    if (text.size() == 7) {
        text.prepend(QLatin1Char('0'));
    }
    return text;
}

} // namespace corvatine
