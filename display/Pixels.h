#pragma once

#include <QColor>
#include <QRect>

#include <cstdint>

class QImage;

namespace corvatine {

/// The window's own grey, which shows where the screen's picture is smaller than the screen.
inline constexpr QColor kWindowGrey{160, 160, 164};

/// Colours are kept and saved as 0x00BBGGRR values.
QColor ColorFromRgbValue(std::uint32_t value);
std::uint32_t RgbValueFromColor(const QColor& color);

/// The simulated screen, in the window's client pixels.
inline constexpr QRect kScreenArea{0, 0, 176, 132};

/// The text display's blackout: the screen goes black except its top row and left column.
inline constexpr QRect kBlackoutArea{1, 1, 175, 131};

/// Paints the grey ramp: band i, the row y = i from x 0 to 175, in grey 132 - i, for i
/// from 0 to 132. Pixels of a larger picture outside the bands are left as they are.
void PaintGreyRamp(QImage& picture);

} // namespace corvatine
