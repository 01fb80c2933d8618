#pragma once

#include "sensors/HardwareMonitor.h"

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

// The texts of live readings. A reading's text has at most kMaxReadingTextLength
// characters, so that with an identifier of at most kMaxSensorIdLength it leaves at least
// one blank on a display line.
namespace corvatine {

inline constexpr std::size_t kMaxReadingTextLength = 5;

/// The marks lm-sensors prints in place of a value.
inline constexpr std::string_view kAlarmMark = "ALARM";
inline constexpr std::string_view kFaultMark = "FAULT";
inline constexpr std::string_view kNotReadMark = "N/A";

/// A value in its kind's unit, with as many of its decimals as fit: whole degrees ("45°C",
/// "-62°C"), fans in RPM without a unit ("1875"), volts with up to two decimals ("1.26V",
/// "12.4V"), watts, joules and amperes alike ("31.0W"), humidity in percent ("45.5%").
/// Values too wide for that take a k, M, G... prefix ("123kJ"). Intrusion reads "OK" or
/// "ALARM", a beep switch "ON" or "OFF".
std::string ReadingText(ReadingKind kind, double value);

/// What a sample shows: FAULT when its fault flag is set, N/A when it could not be read, else
/// its value, alarm or not (its alarm flag goes beside the text); ALARM for an alarm of a
/// feature without a value, and of an intrusion.
std::string SampleText(ReadingKind kind, const MonitorSample& sample);

/// The unit of a kind's value as lm-sensors gives it: "°C", "RPM", "V", "W", "J", "A",
/// "%RH", and "" for flags.
std::string_view ReadingUnit(ReadingKind kind);

/// Whole percent: "23%".
std::string PercentText(int percent);

/// The clock's text: the time in the locale's own format, with a leading zero when the
/// hour has one digit, as the clock on the screen shows it.
std::string TimeOfDayText(const std::tm& time);

} // namespace corvatine
