/*
 * Hands a picture's pixels to the shared GrabFrame as 32-bit values.
 */
#include "qt/ImageFrame.h"

#include <QImage>

#include <algorithm>

namespace corvatine {

void GrabFrame(const QImage& picture, ScreenFrame& frame) {
    // Other formats are cropped before conversion, so a large picture costs no more than one
    // screen.
    const QImage visible = picture.format() == QImage::Format_RGB32
                               ? picture
                               : picture
                                     .copy(0, 0, std::min(kScreenWidth, picture.width()),
                                           std::min(kScreenHeight, picture.height()))
                                     .convertToFormat(QImage::Format_RGB32);
    // The stride is counted in pixels, hence the division by 4.
    GrabFrame(reinterpret_cast<const Pixel32*>(visible.constBits()), visible.width(),
              visible.height(), visible.bytesPerLine() / 4, frame);
}

} // namespace corvatine
