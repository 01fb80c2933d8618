#pragma once

#include "shared/Screen.h"

#include <cstddef>

namespace corvatine {

/// Paints the grey ramp into a picture of `width` x `height` pixels, rows `stride` pixels
/// apart: band i, the row y = i from x 0 to 175, in grey 132 - i, for i from 0 to 132.
/// Pixels of a larger picture outside the bands are left as they are.
void PaintGreyRamp(Pixel32* pixels, int width, int height, std::ptrdiff_t stride);

} // namespace corvatine
