// Decodes a fuzzed picture file: it either decodes or is refused with a PictureError,
// and nothing else may happen.

#include "FuzzScratchFile.h"
#include "qt/PictureImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = corvatine::fuzzing::ScratchFile("picture.jpg");
    corvatine::fuzzing::WriteScratchFile(file, data, size);
    // The screen's corner, as the window loads it, and the reduced whole, as the preview does.
    for (const bool preview : {false, true}) {
        try {
            const QImage picture =
                preview ? corvatine::DecodeJpegPreview(file.string(), QSize(176, 176))
                        : corvatine::DecodeJpegCorner(file.string(), QSize(176, 132));
            if (picture.isNull()) {
                std::abort();
            }
        } catch (const corvatine::PictureError&) {
        }
    }
    return 0;
}
