#include "display/Pixels.h"

#include <QImage>

#include <algorithm>

namespace corvatine {

QColor ColorFromRgbValue(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

std::uint32_t RgbValueFromColor(const QColor& color) {
    const QRgb rgb = color.rgb();
    return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
           (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

void PaintGreyRamp(QImage& picture) {
    constexpr int kBands = 133;
    constexpr int kBandWidth = 176;
    const int rows = std::min(kBands, picture.height());
    const int width = std::min(kBandWidth, picture.width());
    for (int band = 0; band < rows; ++band) {
        const int grey = 132 - band;
        const QRgb colour = qRgb(grey, grey, grey);
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, band, colour);
        }
    }
}

} // namespace corvatine
