#include "shared/Screen.h"

#include <cmath>

namespace corvatine {

int PointsToPixels(int points, double dotsPerInch) {
    return static_cast<int>(std::lround(points * dotsPerInch / 72.0));
}

} // namespace corvatine
