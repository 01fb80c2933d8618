#pragma once

#include "shared/ClockText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <ctime>

class QPainter;

namespace corvatine {

/// A font for the screen whose size is given in points, at the screen's dots per inch:
/// 16 points are 21 pixels at 96 dpi. `bold` false means no style at all.
QFont ScreenFont(const QString& family, int points, double dotsPerInch, bool bold);

/// Draws screen text with its top-left corner at a given point; only the glyphs cover the
/// picture. The screen is repainted every second while most of its texts stay the same, so
/// the font and the layout of each text are kept from one repaint to the next instead of
/// being looked up and shaped again.
class ScreenTextPainter {
public:
    /// Draws `text` in `font` and `colour`; returns the area the glyphs may have touched.
    QRect draw(QPainter& painter, const QFont& font, const QColor& colour, QPoint topLeft,
               const QString& text);
    /// Forgets the layouts of texts not drawn since the last call, so the kept ones never
    /// outgrow one screenful.
    void endRepaint();

private:
    QFont font_;
    QHash<QString, QStaticText> drawn_;
    QHash<QString, QStaticText> previous_;
};

/// The clock's text: the time in the locale's own time format, as PadClockText leaves it.
QString ClockText(const std::tm& time);

/// The shared PadClockText rule on Qt's strings.
QString PadClockText(const QString& time);

} // namespace corvatine
