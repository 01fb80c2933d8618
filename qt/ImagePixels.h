#pragma once

#include "shared/Pixels.h"

#include <QColor>
#include <QRect>

#include <cstdint>

class QImage;

namespace corvatine {

/// The window's own grey, which shows where the screen's picture is smaller than the screen.
inline constexpr QColor kWindowGrey{160, 160, 164};
static_assert(kWindowGreyRgb32 == 0xFFA0A0A4);

/// Colours are kept and saved as 0x00BBGGRR values.
QColor ColorFromRgbValue(std::uint32_t value);
std::uint32_t RgbValueFromColor(const QColor& color);

/// The simulated screen, in the window's client pixels.
inline constexpr QRect kScreenArea{0, 0, kScreenWidth, kScreenHeight};

/// The text display's blackout: the screen goes black except its top row and left column.
inline constexpr QRect kBlackoutArea{kBlackout.x, kBlackout.y, kBlackout.width, kBlackout.height};

/// The grey ramp painted into a picture of the screen (made 32-bit if it is not).
void PaintGreyRamp(QImage& picture);

} // namespace corvatine
