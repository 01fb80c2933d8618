#include "display/ScreenText.h"

#include <QPainter>

#include "shared/Screen.h"

namespace corvatine {

QFont ScreenFont(const QString& family, int points, double dotsPerInch, bool bold) {
    QFont font(family);
    font.setPixelSize(PointsToPixels(points, dotsPerInch));
    font.setBold(bold);
    return font;
}

QRect ScreenTextPainter::draw(QPainter& painter, const QFont& font, const QColor& colour,
                              QPoint topLeft, const QString& text) {
    if (!(font == font_)) {
        font_ = font;
        drawn_.clear();
        previous_.clear();
    }
    auto layout = drawn_.find(text);
    if (layout == drawn_.end()) {
        QStaticText prepared = previous_.take(text);
        if (prepared.text().isEmpty() && !text.isEmpty()) {
            prepared.setText(text);
            prepared.setTextFormat(Qt::PlainText);
            prepared.setPerformanceHint(QStaticText::AggressiveCaching);
            prepared.prepare(QTransform(), font_);
        }
        layout = drawn_.insert(text, prepared);
    }
    painter.setFont(font_);
    painter.setPen(colour);
    painter.drawStaticText(topLeft, *layout);
    // Antialiasing and overhanging glyphs may reach a pixel or two past the laid-out box.
    return QRect(topLeft, layout->size().toSize()).adjusted(-3, -3, 3, 3);
}

void ScreenTextPainter::endRepaint() {
    previous_.swap(drawn_);
    drawn_.clear();
}

QString ClockText(const std::tm& time) {
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &time);
    return PadClockText(QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length)));
}

QString PadClockText(const QString& time) {
    return QString::fromStdU16String(PadClockText(time.toStdU16String()));
}

} // namespace corvatine
