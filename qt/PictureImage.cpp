#include "qt/PictureImage.h"

#include <memory>
#include <utility>

namespace corvatine {
namespace {

// The image takes the decoded pixels over instead of copying them: a preview may be large.
QImage ImageOf(Picture picture) {
    if (picture.pixels.empty()) {
        return QImage();
    }
    auto pixels = std::make_unique<std::vector<Pixel32>>(std::move(picture.pixels));
    auto* bytes = reinterpret_cast<uchar*>(pixels->data());
    QImage image(
        bytes, picture.width, picture.height, picture.width * 4, QImage::Format_RGB32,
        [](void* kept) { delete static_cast<std::vector<Pixel32>*>(kept); }, pixels.get());
    pixels.release();
    return image;
}

} // namespace

QImage DecodeJpegCorner(const std::string& path, QSize kept) {
    return ImageOf(DecodeJpegCornerPixels(path, kept.width(), kept.height()));
}

QImage DecodeJpegPreview(const std::string& path, QSize bound) {
    return ImageOf(DecodeJpegPreviewPixels(path, bound.width(), bound.height()));
}

} // namespace corvatine
