#pragma once

#include "output/PanelProtocol.h"
#include "shared/Frame.h"

#include <cstdint>
#include <vector>

// What a panel should show of a frame, worked out on its own for the tests: the frame
// enlarged by the largest whole factor, centred, the border black.
namespace corvatine::testing {

inline std::uint16_t FramePixel(const ScreenFrame& frame, unsigned x, unsigned y) {
    const std::size_t at = (std::size_t{kScreenHeight - 1 - y} * kScreenWidth + x) * 2;
    return static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
}

inline void SetFramePixel(ScreenFrame& frame, unsigned x, unsigned y, std::uint16_t pixel) {
    const std::size_t at = (std::size_t{kScreenHeight - 1 - y} * kScreenWidth + x) * 2;
    frame[at] = static_cast<std::uint8_t>(pixel & 255);
    frame[at + 1] = static_cast<std::uint8_t>(pixel >> 8);
}

/// A frame whose every pixel differs from its neighbours, `seed` making another one.
inline ScreenFrame PatternFrame(unsigned seed = 0) {
    ScreenFrame frame;
    for (unsigned y = 0; y < kScreenHeight; ++y) {
        for (unsigned x = 0; x < kScreenWidth; ++x) {
            SetFramePixel(frame, x, y,
                          static_cast<std::uint16_t>(x * 37 + y * 1009 + seed * 7919 + 1));
        }
    }
    return frame;
}

/// The pixels of a `size` panel showing the frame `scale` times larger at (left, top);
/// `turned`: half round.
inline std::vector<std::uint16_t> PlacedFrame(const ScreenFrame& frame, panel::Size size,
                                              unsigned scale, unsigned left, unsigned top,
                                              bool turned = false) {
    std::vector<std::uint16_t> pixels(std::size_t{size.width} * size.height, 0);
    for (unsigned y = 0; y < kScreenHeight * scale; ++y) {
        for (unsigned x = 0; x < kScreenWidth * scale; ++x) {
            unsigned px = left + x;
            unsigned py = top + y;
            if (turned) {
                px = size.width - 1 - px;
                py = size.height - 1 - py;
            }
            pixels[std::size_t{py} * size.width + px] = FramePixel(frame, x / scale, y / scale);
        }
    }
    return pixels;
}

} // namespace corvatine::testing
