// Decodes a fuzzed picture file: it either decodes or is refused with a PictureError,
// and nothing else may happen.

#include "FuzzScratchFile.h"
#include "app/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = corvatine::fuzzing::ScratchFile("picture.jpg");
    corvatine::fuzzing::WriteScratchFile(file, data, size);
    try {
        const QImage picture = corvatine::DecodeJpegFile(file.string());
        if (picture.isNull()) {
            std::abort();
        }
    } catch (const corvatine::PictureError&) {
    }
    return 0;
}
