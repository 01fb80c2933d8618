/*
 * Pads times by length alone, so "9:05 AM" gains a zero too.
 */
#include "shared/ClockText.h"

namespace corvatine {

std::u16string PadClockText(std::u16string time) {
    if (time.size() == 7) {
        time.insert(time.begin(), u'0');
    }
    return time;
}

} // namespace corvatine
