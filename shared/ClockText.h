#pragma once

#include <string>

namespace corvatine {

/// "0" put in front of a seven-character time, so "9:05:03" lines up with "10:05:03".
/// The clock shows the time in the locale's own long time format, as this leaves it.
std::u16string PadClockText(std::u16string time);

} // namespace corvatine
