#include "display/FittedText.h"

#include <QFontMetrics>

namespace corvatine {

int LargestFittingSize(int wanted, const std::function<bool(int)>& fits) {
    if (wanted <= 1) {
        return 1;
    }
    if (fits(wanted)) {
        return wanted;
    }
    // fits(low) holds or low is 1; fits(high) does not.
    int low = 1;
    int high = wanted;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

QStringList WindowFaceFamilies() {
    return {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")};
}

QRect InkRect(const QFont& font, const QString& text, QPoint topLeft) {
    const QFontMetrics metrics(font);
    return metrics.tightBoundingRect(text).translated(topLeft.x(), topLeft.y() + metrics.ascent());
}

QString WithWidestDigits(const QFont& font, QString text) {
    const QFontMetrics metrics(font);
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) {
            widest = QLatin1Char(digit);
        }
    }
    for (QChar& character : text) {
        if (character.isDigit()) {
            character = widest;
        }
    }
    return text;
}

const QFont& FittedFont::fit(const QFont& font, const QString& text, QPoint topLeft, QRect area) {
    QString shape = text;
    for (QChar& character : shape) {
        if (character.isDigit()) {
            character = QLatin1Char('0');
        }
    }
    if (font == wanted_ && shape == shape_ && topLeft == topLeft_ && area == area_) {
        return fitted_;
    }
    wanted_ = font;
    shape_ = shape;
    topLeft_ = topLeft;
    area_ = area;
    // Antialiasing may shade one pixel beyond the glyphs' outlines.
    const QRect room = area.adjusted(1, 1, -1, -1);
    QFont candidate = font;
    const int size = LargestFittingSize(font.pixelSize(), [&](int pixels) {
        candidate.setPixelSize(pixels);
        return room.contains(InkRect(candidate, WithWidestDigits(candidate, text), topLeft));
    });
    fitted_ = font;
    fitted_.setPixelSize(size);
    return fitted_;
}

} // namespace corvatine
