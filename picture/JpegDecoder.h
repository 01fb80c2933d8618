#pragma once

#include "shared/Screen.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace corvatine {

/// A picture file that cannot be opened or decoded; what() is the text shown to the user.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Decoded pixels, rows top first, `width` pixels a row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel32> pixels;
};

/// Decodes the top-left corner of the JPEG file at `path` (UTF-8 on Windows, the system's
/// bytes elsewhere), at most `keptWidth` x `keptHeight` (less for a smaller picture), with
/// the library's best-quality settings. Its pixels are those a decoding of the whole picture
/// gives there; the rest of the picture is not decoded, and rows below the corner are not
/// even read, so a baseline picture of any size costs little more than its corner. A picture
/// in several scans (progressive) must be buffered whole by the library and is refused past a
/// bound on that buffer, or past a bound on the work of its scans (each passes over every
/// block it codes, data or none), so that no file costs more than about a tenth of a second to
/// refuse. Colour, greyscale and four-component (CMYK, YCCK) files are accepted. A truncated file
/// decodes without error; the missing part is filled in. Throws PictureError with "Cannot open file
/// <path>" (also for anything but a regular file), "JPEG error #<n>" (numbered as in IJG libjpeg
/// release 6a) or a text naming what was refused.
Picture DecodeJpegCornerPixels(const std::string& path, int keptWidth, int keptHeight);

/// The whole picture for a preview of about `boundWidth` x `boundHeight`: reduced by libjpeg
/// to 1/2, 1/4 or 1/8 of its size as far as it stays at least that big both ways. Refused as
/// above, and also when the reduced picture would exceed 32 megapixels.
Picture DecodeJpegPreviewPixels(const std::string& path, int boundWidth, int boundHeight);

} // namespace corvatine
