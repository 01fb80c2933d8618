/*
 * Measures the ink of a text and shrinks a font until that ink fits an area, whatever digits the
 * text shows.
 */
#include "qt/FittedText.h"

#include <QFontMetrics>

#include <algorithm>

namespace corvatine {

QStringList WindowFaceFamilies() {
    return {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")};
}

// The tight rectangle is measured from the baseline, so the ascent is added: top 5 and ascent 12
// put the baseline at 17.
QRect InkRect(const QFont& font, const QString& text, QPoint topLeft) {
    const QFontMetrics metrics(font);
    return metrics.tightBoundingRect(text).translated(topLeft.x(), topLeft.y() + metrics.ascent());
}

QStringList WithEachDigit(const QString& text) {
    const std::vector<QString> texts =
        WithEachDigit(text, [](QChar character) { return character.isDigit(); });
    return QStringList(texts.begin(), texts.end());
}

const QFont& FittedFont::fit(const QFont& font, const QString& text, QPoint topLeft, QRect area) {
    QString shape = text;
    for (QChar& character : shape) {
        if (character.isDigit()) {
            character = QLatin1Char('0');
        }
    }
    // "12:34" and "56:78" share the shape "00:00", so the second returns the stored font
    // unmeasured.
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
    // The font must be sized in pixels, as pixelSize() is -1 for one sized in points.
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
