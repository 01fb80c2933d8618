#pragma once

#include "shared/Screen.h"

#include <vector>

namespace corvatine {

/// The program's icon, on a square of 16 units: a dark face with a grey rim and three
/// green reading lines. Both windows draw it from these figures.
namespace app_icon {
inline constexpr double kUnits = 16;
inline constexpr double kFaceLeft = 0.5;
inline constexpr double kFaceTop = 2;
inline constexpr double kFaceWidth = 15;
inline constexpr double kFaceHeight = 12;
/// The rim is drawn centred on the face's edge.
inline constexpr double kRimWidth = 1;
inline constexpr double kCornerRadius = 1;
inline constexpr double kBarLeft = 2.5;
inline constexpr double kFirstBarTop = 4.5;
inline constexpr double kBarStep = 3;
inline constexpr double kBarHeight = 1.6;
inline constexpr double kBarLengths[] = {9, 6, 11};
inline constexpr Pixel32 kRim = Rgb32(160, 160, 164);
inline constexpr Pixel32 kFace = Rgb32(16, 24, 40);
inline constexpr Pixel32 kBar = Rgb32(0, 255, 0);
} // namespace app_icon

/// The icon at `size` x `size` pixels, edges smoothed; 0xAARRGGBB, not premultiplied, rows
/// top first. (The Qt window paints the same figures with its own painter.)
std::vector<Pixel32> AppIconPicture(int size);

} // namespace corvatine
