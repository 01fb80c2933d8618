// The local time, in a time zone five hours east of UTC that the test's environment sets.

#include "platform/LocalTime.h"

#include <doctest/doctest.h>

#include <ctime>

using namespace corvatine;

namespace {

constexpr std::time_t kZoneOffsetSeconds = 5 * 60 * 60;

bool SameMinute(const std::tm& local, std::time_t at) {
    const std::time_t shifted = at + kZoneOffsetSeconds;
    const std::tm zone = *std::gmtime(&shifted);
    return local.tm_year == zone.tm_year && local.tm_yday == zone.tm_yday &&
           local.tm_hour == zone.tm_hour && local.tm_min == zone.tm_min;
}

} // namespace

TEST_CASE("the local time is the clock's, in the time zone of the environment") {
    const std::time_t before = std::time(nullptr);
    const std::tm local = platform::LocalTimeNow();
    const std::time_t after = std::time(nullptr);
    CHECK((SameMinute(local, before) || SameMinute(local, after)));
    CHECK(local.tm_sec >= 0);
    CHECK(local.tm_sec <= 60);
}
