#pragma once

#include <cstdint>

namespace corvatine {

inline constexpr int kScreenWidth = 176;
inline constexpr int kScreenHeight = 132;

/// The window's client area: the screen above the controls.
inline constexpr int kClientWidth = 176;
inline constexpr int kClientHeight = 315;

/// A pixel as both windows keep the screen: 0xffRRGGBB in a native 32-bit word, rows top
/// first (QImage::Format_RGB32, and a top-down 32-bit DIB section on Windows).
using Pixel32 = std::uint32_t;

constexpr Pixel32 Rgb32(unsigned red, unsigned green, unsigned blue) {
    return 0xFF000000U | (red << 16) | (green << 8) | blue;
}

/// The window's own grey, which shows where the screen's picture is smaller than the screen.
inline constexpr Pixel32 kWindowGreyRgb32 = Rgb32(160, 160, 164);

/// A rectangle of screen pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The text display's blackout: the screen goes black except its top row and left column.
inline constexpr ScreenRect kBlackout{1, 1, 175, 131};

/// Graph mode: a reading line in 16-point type, one every 20 pixels down.
inline constexpr int kLinePoints = 16;
inline constexpr int kLineSpacing = 20;

/// The clock graph mode shows when there are no readings: 32-point bold "MS Sans Serif",
/// light grey, its top-left corner at (8, 87).
inline constexpr int kClockPoints = 32;
inline constexpr int kClockX = 8;
inline constexpr int kClockY = 87;
inline constexpr Pixel32 kClockRgb32 = Rgb32(192, 192, 192);

/// Text mode: six white labels in 21-pixel bold Courier, the first at (10, 6), one every
/// 20 pixels down.
inline constexpr int kTextLabelCount = 6;
inline constexpr int kTextLabelX = 10;
inline constexpr int kTextLabelY = 6;
inline constexpr int kTextLabelSpacing = 20;
inline constexpr int kTextLabelPixels = 21;

/// A size in points as pixels at `dotsPerInch`: 16 points are 21 pixels at 96 dpi.
int PointsToPixels(int points, double dotsPerInch);

} // namespace corvatine
