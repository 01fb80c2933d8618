#pragma once

#include <ctime>

// The system's clock in the user's time zone.
namespace corvatine::platform {

/// The local time now, to the second.
std::tm LocalTimeNow();

} // namespace corvatine::platform
