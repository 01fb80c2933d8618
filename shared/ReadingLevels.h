#pragma once

#include <optional>
#include <string>
#include <string_view>

// How far past its thresholds a reading is, from the number its text starts with, and that
// text in the unit the user reads temperatures in.
namespace corvatine {

/// What the user chose for a reading the screen shows.
struct ShownReading {
    /// The name its line shows in place of its identifier; empty: the identifier.
    std::string screenName;
    std::optional<double> warning;
    std::optional<double> critical;
};

enum class ReadingLevel { Normal, Warning, Critical };

/// The share of a threshold's size by which a reading must come back from it to leave the
/// level it entered there.
inline constexpr double kLevelHysteresis = 0.02;

/// The level of a reading of `value` that had `previous` the tick before. It enters Warning
/// at or past `warning` and Critical past `critical`, and leaves a level only once it is back
/// from that threshold by more than kLevelHysteresis of the threshold's size, so a value that
/// wavers on a threshold keeps one colour. Past is above, unless both thresholds are set and
/// critical lies below warning: a lower limit, as a fan's, past which is below.
ReadingLevel NextLevel(double value, std::optional<double> warning, std::optional<double> critical,
                       ReadingLevel previous);

/// The number a reading's text starts with, in any locale's form ("41 °C", "1.264 V",
/// "45,3 °C", "1875 RPM"), scaled by the prefix of a unit of the live readings that follows it
/// ("15kW", "1.2k" for a fan); nothing when the text starts with no number ("N/A", "FAULT").
std::optional<double> LeadingNumber(std::string_view text);

/// A temperature's text in degrees Celsius ("41 °C", "45,3°C", "-62°C"; "1200°" alone past
/// what fits) written in degrees Fahrenheit into `fahrenheit`, with as many decimals, the same
/// decimal mark and the same spacing. A live reading's text (five characters at most, no
/// blank) that would get longer than five drops the F, as the live readings do past what
/// fits. False, `fahrenheit` left alone, for a text that is no temperature in degrees Celsius.
bool FahrenheitText(std::string_view celsius, std::string& fahrenheit);

} // namespace corvatine
