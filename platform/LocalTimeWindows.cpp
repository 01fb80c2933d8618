#include "platform/LocalTime.h"

namespace corvatine::platform {

// localtime_s, as other threads may ask for the time as well.
std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

} // namespace corvatine::platform
