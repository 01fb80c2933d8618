#include "shared/AppIconPicture.h"

namespace corvatine {

std::vector<Pixel32> AppIconPicture(int size) {
    std::vector<Pixel32> pixels(static_cast<std::size_t>(size) * size);
    DrawAppIcon(size, pixels);
    return pixels;
}

} // namespace corvatine
