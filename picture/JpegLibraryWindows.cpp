#include "picture/JpegLibrary.h"

namespace corvatine {

// The Windows program carries its own static copy of the library, always there.
std::shared_ptr<const JpegCalls> LoadJpegLibrary() {
    static const JpegCalls kLinked{jpeg_std_error,          jpeg_CreateDecompress,
                                   jpeg_stdio_src,          jpeg_read_header,
                                   jpeg_has_multiple_scans, jpeg_calc_output_dimensions,
                                   jpeg_start_decompress,   jpeg_crop_scanline,
                                   jpeg_read_scanlines,     jpeg_destroy_decompress};
    return {std::shared_ptr<const JpegCalls>(), &kLinked};
}

} // namespace corvatine
