#include "shared/Pixels.h"

#include <algorithm>

namespace corvatine {

void PaintGreyRamp(Pixel32* pixels, int width, int height, std::ptrdiff_t stride) {
    constexpr int kBands = 133;
    constexpr int kBandWidth = 176;
    const int rows = std::min(kBands, height);
    const int columns = std::min(kBandWidth, width);
    for (int band = 0; band < rows; ++band) {
        const auto grey = static_cast<unsigned>(132 - band);
        Pixel32* row = pixels + band * stride;
        std::fill(row, row + std::max(columns, 0), Rgb32(grey, grey, grey));
    }
}

} // namespace corvatine
