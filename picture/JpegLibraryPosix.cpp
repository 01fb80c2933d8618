/*
 * Opens the system's shared libjpeg by name and fills a table of function pointers from it. When a
 * symbol is not found, PictureError is thrown and unwinding closes the handle. The returned
 * pointer keeps the library open, so its functions must not be called once the last copy is gone.
 */
#include "picture/JpegLibrary.h"

#include "picture/JpegDecoder.h"

#include <string>

#include <dlfcn.h>

namespace corvatine {
namespace {

// The library's name for the interface version the decoder is built against.
const std::string kLibraryName = "libjpeg.so." + std::to_string(JPEG_LIB_VERSION);

struct LoadedLibrary {
    void* handle = nullptr;
    JpegCalls calls{};

    ~LoadedLibrary() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

template <typename Function> void Find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) {
        throw PictureError("The JPEG library " + kLibraryName + " has no " + name);
    }
}

} // namespace

std::shared_ptr<const JpegCalls> LoadJpegLibrary() {
    auto library = std::make_shared<LoadedLibrary>();
    // RTLD_NOW resolves the library's own undefined functions here, so a missing one fails the
    // load, not a later call.
    library->handle = dlopen(kLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle == nullptr) {
        throw PictureError("Cannot load the JPEG library " + kLibraryName);
    }
    JpegCalls& calls = library->calls;
    Find(library->handle, "jpeg_std_error", calls.stdError);
    Find(library->handle, "jpeg_CreateDecompress", calls.createDecompress);
    Find(library->handle, "jpeg_stdio_src", calls.stdioSource);
    Find(library->handle, "jpeg_read_header", calls.readHeader);
    Find(library->handle, "jpeg_has_multiple_scans", calls.hasMultipleScans);
    Find(library->handle, "jpeg_calc_output_dimensions", calls.calcOutputDimensions);
    Find(library->handle, "jpeg_start_decompress", calls.startDecompress);
    Find(library->handle, "jpeg_crop_scanline", calls.cropScanline);
    Find(library->handle, "jpeg_read_scanlines", calls.readScanlines);
    Find(library->handle, "jpeg_destroy_decompress", calls.destroyDecompress);
    // Points at the table but shares ownership of the whole LoadedLibrary, whose destructor calls
    // dlclose.
    return {library, &library->calls};
}

} // namespace corvatine
