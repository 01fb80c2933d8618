#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <ctime>

class QPainter;

namespace corvatine {

/// A font for the screen whose size is given in points, at the screen's dots per inch:
/// 16 points are 21 pixels at 96 dpi. `bold` false means no style at all.
QFont ScreenFont(const QString& family, int points, double dotsPerInch, bool bold);

/// Draws `text` with its top-left corner at `topLeft`; only the glyphs cover the picture.
/// Returns the area the glyphs may have touched.
QRect DrawScreenText(QPainter& painter, QPoint topLeft, const QString& text);

/// The clock's text: the time in the locale's own time format, with "0" put in front of
/// a seven-character text so "9:05:03" lines up with "10:05:03".
QString ClockText(const std::tm& time);

} // namespace corvatine
