#include "shared/Frame.h"
#include "shared/Pixels.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <vector>

using namespace corvatine;

namespace {

std::uint16_t FramePixel(const ScreenFrame& frame, int x, int y) {
    const std::size_t at = (std::size_t(kScreenHeight - 1 - y) * kScreenWidth + x) * 2;
    return static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
}

} // namespace

TEST_CASE("the grey ramp paints row i in grey 132 - i over 176 columns") {
    constexpr Pixel32 kUntouched = Rgb32(1, 2, 3);
    SUBCASE("a picture larger than the ramp keeps its other pixels") {
        const int width = 200, height = 140, stride = 208;
        std::vector<Pixel32> pixels(std::size_t(stride) * height, kUntouched);
        PaintGreyRamp(pixels.data(), width, height, stride);
        CHECK(pixels[0] == Rgb32(132, 132, 132));
        CHECK(pixels[175] == Rgb32(132, 132, 132));
        CHECK(pixels[176] == kUntouched);
        CHECK(pixels[std::size_t(stride) * 100 + 50] == Rgb32(32, 32, 32));
        CHECK(pixels[std::size_t(stride) * 132 + 175] == Rgb32(0, 0, 0));
        CHECK(pixels[std::size_t(stride) * 133] == kUntouched);
        CHECK(pixels[width] == kUntouched); // the padding of a row
    }
    SUBCASE("a smaller picture is painted as far as it goes") {
        std::vector<Pixel32> pixels(10 * 5, kUntouched);
        PaintGreyRamp(pixels.data(), 10, 5, 10);
        CHECK(pixels[9] == Rgb32(132, 132, 132));
        CHECK(pixels[4 * 10 + 9] == Rgb32(128, 128, 128));
    }
}

TEST_CASE("a frame is the top-left 176 x 132 pixels in 5-6-5, bottom row first, grey beyond") {
    const int width = 180, height = 100, stride = 180;
    std::vector<Pixel32> pixels(std::size_t(stride) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[std::size_t(y) * stride + x] = Rgb32(x & 0xFF, y * 2, 0x80);
        }
    }
    ScreenFrame frame{};
    GrabFrame(pixels.data(), width, height, stride, frame);
    CHECK(FramePixel(frame, 0, 0) == Rgb565(0, 0, 0x80));
    CHECK(FramePixel(frame, 175, 99) == Rgb565(175, 198, 0x80));
    CHECK(FramePixel(frame, 40, 30) == Rgb565(40, 60, 0x80));
    CHECK(FramePixel(frame, 40, 100) == Rgb565(160, 160, 164));
    CHECK(FramePixel(frame, 175, 131) == Rgb565(160, 160, 164));
    // The first bytes of the frame are its bottom row.
    CHECK(frame[0] == (Rgb565(160, 160, 164) & 0xFF));

    ScreenFrame empty{};
    GrabFrame(nullptr, 0, 0, 0, empty);
    CHECK(FramePixel(empty, 0, 0) == Rgb565(160, 160, 164));
    CHECK(FramePixel(empty, 175, 131) == Rgb565(160, 160, 164));
}
