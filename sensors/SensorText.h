#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The texts of live readings, in the units the kernel's hardware monitors report.
namespace corvatine {

/// Whole degrees: 41500 m°C gives "42 °C".
std::string TemperatureText(std::int64_t millidegrees);
/// "1875 RPM".
std::string FanText(std::int64_t rpm);
/// Three decimals: 1264 mV gives "1.264 V".
std::string VoltageText(std::int64_t millivolts);
/// One decimal: 45200000 µW gives "45.2 W".
std::string PowerText(std::int64_t microwatts);
/// Two decimals: 1250 mA gives "1.25 A".
std::string CurrentText(std::int64_t milliamperes);
/// Whole percent: "23 %".
std::string PercentText(int percent);
/// The clock's text: the time in the locale's own format, with a leading zero when the
/// hour has one digit, as the clock on the screen shows it.
std::string TimeOfDayText(const std::tm& time);

/// `value` divided by `divisor`, rounded to the nearest whole number, halves away from zero.
std::int64_t RoundedQuotient(std::int64_t value, std::int64_t divisor);

} // namespace corvatine
