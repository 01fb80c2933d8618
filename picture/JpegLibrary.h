#pragma once

#include <memory>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace corvatine {

/// The libjpeg entry points the decoder calls.
struct JpegCalls {
    decltype(&jpeg_std_error) stdError;
    decltype(&jpeg_CreateDecompress) createDecompress;
    decltype(&jpeg_stdio_src) stdioSource;
    decltype(&jpeg_read_header) readHeader;
    decltype(&jpeg_has_multiple_scans) hasMultipleScans;
    decltype(&jpeg_calc_output_dimensions) calcOutputDimensions;
    decltype(&jpeg_start_decompress) startDecompress;
    decltype(&jpeg_crop_scanline) cropScanline;
    decltype(&jpeg_read_scanlines) readScanlines;
    decltype(&jpeg_destroy_decompress) destroyDecompress;
};

/// The library for the length of one decoding. A picture is decoded at start and when the
/// user picks one, and a running program spends its days between those: where the system
/// can, the library is loaded for the decoding and let go after it, so its code is not kept
/// in the program's memory all day. Throws PictureError when it cannot be loaded.
std::shared_ptr<const JpegCalls> LoadJpegLibrary();

} // namespace corvatine
