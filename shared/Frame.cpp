#include "shared/Frame.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvatine {
namespace {

// 0xffRRGGBB to 5-6-5 with shifts and masks alone: the top bits of each channel, moved.
constexpr std::uint16_t Rgb565FromRgb32(Pixel32 pixel) {
    return static_cast<std::uint16_t>(((pixel >> 8) & 0xF800) | ((pixel >> 5) & 0x07E0) |
                                      ((pixel >> 3) & 0x001F));
}
static_assert(Rgb565FromRgb32(0xFF123456) == Rgb565(0x12, 0x34, 0x56));
static_assert(Rgb565FromRgb32(0xFFFFFFFF) == 0xFFFF);

// One row of the frame, stored little-endian as a BMP file stores its pixels.
void StoreRow(const std::uint16_t* pixels, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, pixels, kScreenWidth * 2);
    } else {
        for (int x = 0; x < kScreenWidth; ++x) {
            out[2 * x] = static_cast<std::uint8_t>(pixels[x] & 0xFF);
            out[2 * x + 1] = static_cast<std::uint8_t>(pixels[x] >> 8);
        }
    }
}

} // namespace

void GrabFrame(const Pixel32* pixels, int width, int height, std::ptrdiff_t stride,
               ScreenFrame& frame) {
    const int shownWidth = std::clamp(width, 0, kScreenWidth);
    const int shownHeight = std::clamp(height, 0, kScreenHeight);
    const std::uint16_t grey = Rgb565FromRgb32(kWindowGreyRgb32);

    std::uint16_t row[kScreenWidth];
    std::fill(row + shownWidth, row + kScreenWidth, grey);
    std::uint8_t* out = frame.data();
    for (int y = kScreenHeight - 1; y >= 0; --y, out += kScreenWidth * 2) {
        if (y >= shownHeight) {
            std::fill(row, row + shownWidth, grey);
        } else {
            const Pixel32* line = pixels + y * stride;
            if (shownWidth == kScreenWidth) {
                // A fixed count of pixels, which the compiler turns into vector instructions.
                for (int x = 0; x < kScreenWidth; ++x) {
                    row[x] = Rgb565FromRgb32(line[x]);
                }
            } else {
                std::transform(line, line + shownWidth, row, Rgb565FromRgb32);
            }
        }
        StoreRow(row, out);
    }
}

} // namespace corvatine
