#pragma once

#include "shared/Screen.h"

#include <vector>

namespace corvatine {

/// The program's icon at `size` x `size` pixels: a dark screen with a grey rim and three
/// green reading lines, edges smoothed; 0xAARRGGBB, not premultiplied, rows top first.
/// The Qt window paints the same design with its own painter.
std::vector<Pixel32> AppIconPicture(int size);

} // namespace corvatine
