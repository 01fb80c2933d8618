#include "sensors/SensorText.h"

#include <cstdlib>

namespace corvatine {

namespace {

/// `value` / `divisor` rounded to `decimals` places, written out with exactly that many.
std::string FixedPoint(std::int64_t value, std::int64_t divisor, int decimals) {
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    const std::int64_t scaled = RoundedQuotient(value, divisor / scale);
    const std::int64_t magnitude = scaled < 0 ? -scaled : scaled;
    std::string text = scaled < 0 ? "-" : "";
    text += std::to_string(magnitude / scale);
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % scale);
        text += '.';
        text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += fraction;
    }
    return text;
}

} // namespace

std::int64_t RoundedQuotient(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    const std::int64_t remainder = value % divisor;
    const std::int64_t twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice >= divisor) {
        return value < 0 ? quotient - 1 : quotient + 1;
    }
    return quotient;
}

std::string TemperatureText(std::int64_t millidegrees) {
    return FixedPoint(millidegrees, 1000, 0) + " \u00B0C";
}

std::string FanText(std::int64_t rpm) { return std::to_string(rpm) + " RPM"; }

std::string VoltageText(std::int64_t millivolts) { return FixedPoint(millivolts, 1000, 3) + " V"; }

std::string PowerText(std::int64_t microwatts) {
    return FixedPoint(microwatts, 1'000'000, 1) + " W";
}

std::string CurrentText(std::int64_t milliamperes) {
    return FixedPoint(milliamperes, 1000, 2) + " A";
}

std::string PercentText(int percent) { return std::to_string(percent) + " %"; }

std::string TimeOfDayText(const std::tm& time) {
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &time);
    std::string text(buffer, length);
    if (text.size() == 7) {
        text.insert(text.begin(), '0');
    }
    return text;
}

} // namespace corvatine
