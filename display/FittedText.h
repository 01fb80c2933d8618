#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvatine {

/// The largest size from `wanted` down to 1 at which `fits` holds, for a text that, fitting
/// at one size, fits at every smaller one; 1 when it fits at none.
int LargestFittingSize(int wanted, const std::function<bool(int)>& fits);

/// The faces asked for where the window's layout wants "MS Sans Serif": that face first,
/// then Liberation Sans, whose widths (Arial's) are near enough for every caption to keep
/// its place and size. Without either the system's sans-serif face is used.
QStringList WindowFaceFamilies();

/// The pixels `text` may touch, drawn in `font` with its top-left corner at `topLeft`.
QRect InkRect(const QFont& font, const QString& text, QPoint topLeft);

/// `text` ten times, its digits all "0", then all "1", and so on. Where a face's digits are
/// all as wide (as most faces' are), between them they reach as far as any text of the same
/// format with other digits, such as another time of day.
QStringList WithEachDigit(const QString& text);

/// Shrinks a text's font only as far as the face in use needs for every glyph to stay
/// inside an area, and keeps the answer while the font and the text's shape stay the same:
/// a clock is fitted once, not every second, and keeps its size from second to second.
class FittedFont {
public:
    /// `font` at the largest pixel size, up to its own, at which any text of `text`'s shape
    /// (its digits any digits) drawn at `topLeft` lies inside `area` with a pixel to spare.
    const QFont& fit(const QFont& font, const QString& text, QPoint topLeft, QRect area);

private:
    QFont wanted_;
    QString shape_;
    QPoint topLeft_;
    QRect area_;
    QFont fitted_;
};

} // namespace corvatine
