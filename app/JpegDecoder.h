#pragma once

#include <QImage>

#include <stdexcept>
#include <string>

namespace corvatine {

/// A picture file that cannot be opened or decoded; what() is the text shown to the user.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Decodes the whole JPEG file at `path` at full size with the library's best-quality settings.
/// Colour and four-component (CMYK, YCCK) files give Format_RGB888, greyscale files
/// Format_Grayscale8. A truncated file decodes without error; the missing part is filled in.
/// Throws PictureError with "Cannot open file <path>", "JPEG error #<n>" (numbered as in
/// IJG libjpeg release 6a) or a text naming the refused picture size.
QImage DecodeJpegFile(const std::string& path);

} // namespace corvatine
