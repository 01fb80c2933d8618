#pragma once

// What a screenshot of the program shows, told by the colours of its pixels.

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>

namespace corvatine::testing {

inline int CountPixels(const QImage& shot, QRect area, const std::function<bool(QColor)>& test) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += test(shot.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

/// The readings in graph mode, in the default colour.
inline bool IsGreenText(QColor c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; }
/// The large clock shown when there are no readings.
inline bool IsSilver(QColor c) { return c == QColor(192, 192, 192); }
inline bool IsWhite(QColor c) { return c == QColor(Qt::white); }
inline bool IsBlack(QColor c) { return c == QColor(Qt::black); }

} // namespace corvatine::testing
