#include "display/Frame.h"

#include "display/Pixels.h"

#include <QImage>

#include <algorithm>

namespace corvatine {

std::uint16_t Rgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

void GrabFrame(const QImage& picture, ScreenFrame& frame) {
    const QImage visible = picture.format() == QImage::Format_RGB32 ||
                                   picture.format() == QImage::Format_ARGB32
                               ? picture
                               : picture.copy(0, 0, kScreenWidth, kScreenHeight)
                                     .convertToFormat(QImage::Format_RGB32);
    const QRgb windowGrey = kWindowGrey.rgb();
    const std::uint16_t grey565 = Rgb565(qRed(windowGrey), qGreen(windowGrey), qBlue(windowGrey));
    const int shownWidth = std::min(kScreenWidth, picture.width());
    const int shownHeight = std::min(kScreenHeight, picture.height());

    std::uint8_t* out = frame.data();
    for (int row = kScreenHeight - 1; row >= 0; --row) {
        const auto* line = row < shownHeight
                               ? reinterpret_cast<const QRgb*>(visible.constScanLine(row))
                               : nullptr;
        for (int x = 0; x < kScreenWidth; ++x) {
            std::uint16_t pixel = grey565;
            if (line != nullptr && x < shownWidth) {
                pixel = Rgb565(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            }
            *out++ = static_cast<std::uint8_t>(pixel & 0xFF);
            *out++ = static_cast<std::uint8_t>(pixel >> 8);
        }
    }
}

} // namespace corvatine
