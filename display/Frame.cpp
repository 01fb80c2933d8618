#include "display/Frame.h"

#include "display/Pixels.h"

#include <QImage>

#include <algorithm>

namespace corvatine {

void GrabFrame(const QImage& picture, ScreenFrame& frame) {
    const int shownWidth = std::min(kScreenWidth, picture.width());
    const int shownHeight = std::min(kScreenHeight, picture.height());
    const QImage visible =
        picture.format() == QImage::Format_RGB32
            ? picture
            : picture.copy(0, 0, shownWidth, shownHeight).convertToFormat(QImage::Format_RGB32);
    const QRgb windowGrey = kWindowGrey.rgb();
    const std::uint16_t grey = Rgb565(qRed(windowGrey), qGreen(windowGrey), qBlue(windowGrey));

    std::uint8_t* out = frame.data();
    auto put = [&out](std::uint16_t pixel) {
        out[0] = static_cast<std::uint8_t>(pixel & 0xFF);
        out[1] = static_cast<std::uint8_t>(pixel >> 8);
        out += 2;
    };
    for (int row = kScreenHeight - 1; row >= 0; --row) {
        int x = 0;
        if (row < shownHeight) {
            const auto* line = reinterpret_cast<const QRgb*>(visible.constScanLine(row));
            for (; x < shownWidth; ++x) {
                const QRgb pixel = line[x];
                put(Rgb565(qRed(pixel), qGreen(pixel), qBlue(pixel)));
            }
        }
        for (; x < kScreenWidth; ++x) {
            put(grey);
        }
    }
}

} // namespace corvatine
