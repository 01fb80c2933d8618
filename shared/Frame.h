#pragma once

#include "shared/Screen.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvatine {

/// One picture of the screen for an output device: 176 x 132 pixels of 16 bits in 5-6-5
/// form (red in the top 5 bits), little-endian, bottom row first, as a BMP file stores its
/// rows: 176 * 2 * 132 = 46464 bytes.
using ScreenFrame = std::array<std::uint8_t, kScreenWidth * 2 * kScreenHeight>;

/// The frame of what the screen shows of a picture of `width` x `height` pixels, rows
/// `stride` pixels apart: its top-left 176 x 132 pixels, with the window's grey where the
/// picture is smaller.
void GrabFrame(const Pixel32* pixels, int width, int height, std::ptrdiff_t stride,
               ScreenFrame& frame);

/// One pixel as the frame stores it.
constexpr std::uint16_t Rgb565(unsigned red, unsigned green, unsigned blue) {
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

} // namespace corvatine
