#include "platform/LocalTime.h"

namespace corvatine::platform {

// localtime_r, as other threads may ask for the time as well.
std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace corvatine::platform
