#pragma once

#include "shared/Screen.h"

#include <algorithm>
#include <optional>
#include <span>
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

namespace app_icon_drawing {

using namespace app_icon;

// Whether (x, y) lies in the rectangle grown by `grow` on every side, its corners rounded.
constexpr bool InRoundedRect(double x, double y, double grow) {
    const double left = kFaceLeft - grow, top = kFaceTop - grow;
    const double right = kFaceLeft + kFaceWidth + grow;
    const double bottom = kFaceTop + kFaceHeight + grow;
    const double radius = std::max(0.0, kCornerRadius + grow);
    if (x < left || x > right || y < top || y > bottom) {
        return false;
    }
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

constexpr bool InBar(double x, double y) {
    for (int bar = 0; bar < 3; ++bar) {
        const double top = kFirstBarTop + kBarStep * bar;
        if (x >= kBarLeft && x < kBarLeft + kBarLengths[bar] && y >= top && y < top + kBarHeight) {
            return true;
        }
    }
    return false;
}

// The colour every point of the box [left, right) x [top, bottom) gets, where one region
// holds the whole box (0 for the transparent ground); nothing where its edge runs through.
// Most of a picture's pixels are such boxes, so only the edges are sampled.
constexpr std::optional<Pixel32> UniformColour(double left, double top, double right,
                                               double bottom) {
    const double grow = kRimWidth / 2;
    if (right <= kFaceLeft - grow || left >= kFaceLeft + kFaceWidth + grow ||
        bottom <= kFaceTop - grow || top >= kFaceTop + kFaceHeight + grow) {
        return Pixel32{0};
    }
    bool touchesBar = false;
    for (int bar = 0; bar < 3; ++bar) {
        const double barTop = kFirstBarTop + kBarStep * bar;
        const double barRight = kBarLeft + kBarLengths[bar];
        const double barBottom = barTop + kBarHeight;
        if (left >= kBarLeft && right <= barRight && top >= barTop && bottom <= barBottom) {
            return kBar;
        }
        touchesBar = touchesBar ||
                     (right > kBarLeft && left < barRight && bottom > barTop && top < barBottom);
    }
    // The face is convex: holding the box's corners, it holds the box.
    if (!touchesBar && InRoundedRect(left, top, -grow) && InRoundedRect(right, top, -grow) &&
        InRoundedRect(left, bottom, -grow) && InRoundedRect(right, bottom, -grow)) {
        return kFace;
    }
    return std::nullopt;
}

// One pixel: 4 x 4 samples, or one look where a single region holds it.
constexpr Pixel32 IconPixel(int px, int py, double unitsPerPixel) {
    if (const std::optional<Pixel32> uniform =
            UniformColour(px * unitsPerPixel, py * unitsPerPixel, (px + 1) * unitsPerPixel,
                          (py + 1) * unitsPerPixel)) {
        return *uniform == 0 ? 0 : (0xFFu << 24) | *uniform;
    }
    constexpr unsigned kSamples = 4; // a side
    unsigned red = 0, green = 0, blue = 0, covered = 0;
    for (unsigned sy = 0; sy < kSamples; ++sy) {
        for (unsigned sx = 0; sx < kSamples; ++sx) {
            const double x = (px + (sx + 0.5) / kSamples) * unitsPerPixel;
            const double y = (py + (sy + 0.5) / kSamples) * unitsPerPixel;
            Pixel32 colour = 0;
            if (InBar(x, y)) {
                colour = kBar;
            } else if (InRoundedRect(x, y, -kRimWidth / 2)) {
                colour = kFace;
            } else if (InRoundedRect(x, y, kRimWidth / 2)) {
                colour = kRim;
            }
            if (colour != 0) {
                red += (colour >> 16) & 0xFF;
                green += (colour >> 8) & 0xFF;
                blue += colour & 0xFF;
                ++covered;
            }
        }
    }
    if (covered == 0) {
        return 0;
    }
    // Rounded to the nearest, halves up.
    const auto channel = [covered](unsigned total) {
        return (2 * total + covered) / (2 * covered);
    };
    const unsigned alpha = (2 * 255 * covered + kSamples * kSamples) / (2 * kSamples * kSamples);
    return (alpha << 24) | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

} // namespace app_icon_drawing

/// The icon at `size` x `size` pixels into `pixels`, edges smoothed; 0xAARRGGBB, not
/// premultiplied, rows top first. Usable at compile time, so fixed sizes can be drawn
/// by the compiler.
constexpr void DrawAppIcon(int size, std::span<Pixel32> pixels) {
    const double unitsPerPixel = app_icon::kUnits / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            pixels[static_cast<std::size_t>(py) * size + px] =
                app_icon_drawing::IconPixel(px, py, unitsPerPixel);
        }
    }
}

/// The icon drawn at `size` x `size` pixels, as DrawAppIcon draws it.
std::vector<Pixel32> AppIconPicture(int size);

} // namespace corvatine
