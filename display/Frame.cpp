#include "display/Frame.h"

#include "display/Pixels.h"

#include <QImage>

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvatine {
namespace {

// 0xffRRGGBB to 5-6-5 with shifts and masks alone: the top bits of each channel, moved.
constexpr std::uint16_t Rgb565FromRgb32(QRgb pixel) {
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

void GrabFrame(const QImage& picture, ScreenFrame& frame) {
    const int shownWidth = std::min(kScreenWidth, picture.width());
    const int shownHeight = std::min(kScreenHeight, picture.height());
    const QImage visible =
        picture.format() == QImage::Format_RGB32
            ? picture
            : picture.copy(0, 0, shownWidth, shownHeight).convertToFormat(QImage::Format_RGB32);
    const QRgb windowGrey = kWindowGrey.rgb();
    const std::uint16_t grey = Rgb565(qRed(windowGrey), qGreen(windowGrey), qBlue(windowGrey));

    std::uint16_t row[kScreenWidth];
    std::fill(row + shownWidth, row + kScreenWidth, grey);
    std::uint8_t* out = frame.data();
    for (int y = kScreenHeight - 1; y >= 0; --y, out += kScreenWidth * 2) {
        if (y >= shownHeight) {
            std::fill(row, row + shownWidth, grey);
        } else {
            const auto* line = reinterpret_cast<const QRgb*>(visible.constScanLine(y));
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
