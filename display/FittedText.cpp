#include "display/FittedText.h"

#include <QFontMetrics>

#include <algorithm>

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

QStringList WithEachDigit(const QString& text) {
    QStringList texts;
    for (char digit = '0'; digit <= '9'; ++digit) {
        QString alike = text;
        for (QChar& character : alike) {
            if (character.isDigit()) {
                character = QLatin1Char(digit);
            }
        }
        texts.append(alike);
    }
    return texts;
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
    const QStringList alike = WithEachDigit(text);
    wanted_ = font;
    shape_ = shape;
    topLeft_ = topLeft;
    area_ = area;
    // Antialiasing may shade one pixel beyond the glyphs' outlines.
    const QRect room = area.adjusted(1, 1, -1, -1);
    QFont candidate = font;
    const int size = LargestFittingSize(font.pixelSize(), [&](int pixels) {
        candidate.setPixelSize(pixels);
        return std::all_of(alike.begin(), alike.end(), [&](const QString& each) {
            return room.contains(InkRect(candidate, each, topLeft));
        });
    });
    fitted_ = font;
    fitted_.setPixelSize(size);
    return fitted_;
}

} // namespace corvatine
