/*
 * Converts colours between QColor and packed values, and lends a QImage's pixels to the shared
 * ramp painter.
 */
#include "qt/ImagePixels.h"

#include <QImage>

namespace corvatine {

// Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorFromRgbValue(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// Alpha is dropped.
std::uint32_t RgbValueFromColor(const QColor& color) {
    const QRgb rgb = color.rgb();
    return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
           (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

void PaintGreyRamp(QImage& picture) {
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32) {
        picture = picture.convertToFormat(QImage::Format_RGB32);
    }
    // bits() detaches the image, so other QImages sharing its pixels stay unchanged.
    PaintGreyRamp(reinterpret_cast<Pixel32*>(picture.bits()), picture.width(), picture.height(),
                  picture.bytesPerLine() / 4);
}

} // namespace corvatine
