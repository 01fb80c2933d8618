#pragma once

#include "picture/JpegDecoder.h"

#include <QImage>
#include <QSize>

#include <string>

namespace corvatine {

/// DecodeJpegCornerPixels as a Format_RGB32 image.
QImage DecodeJpegCorner(const std::string& path, QSize kept);

/// DecodeJpegPreviewPixels as a Format_RGB32 image.
QImage DecodeJpegPreview(const std::string& path, QSize bound);

} // namespace corvatine
