#pragma once

#include "shared/FittedSize.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvatine {

/// The faces asked for where the window's layout wants "MS Sans Serif": that face first,
/// then Liberation Sans, whose widths (Arial's) are near enough for every caption to keep
/// its place and size. Without either the system's sans-serif face is used.
QStringList WindowFaceFamilies();

/// The pixels `text` may touch, drawn in `font` with its top-left corner at `topLeft`.
QRect InkRect(const QFont& font, const QString& text, QPoint topLeft);

/// The shared WithEachDigit on Qt's strings, its digits those of Unicode.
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
