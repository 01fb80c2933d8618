#include "shared/FittedSize.h"

namespace corvatine {

int LargestFittingSize(int wanted, const std::function<bool(int)>& fits) {
    if (wanted <= 1) {
        return 1;
    }
    if (fits(wanted)) {
        return wanted;
    }
    // fits(low) holds or low is 1; fits(high) does not.
    int low = 1;
    int high = wanted;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

} // namespace corvatine
