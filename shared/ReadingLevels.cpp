/*
 * Works on the texts of readings: takes the number out of one, judges it against thresholds, and
 * rewrites a Celsius text in Fahrenheit. The functions keep no state; NextLevel gets the previous
 * level from its caller, who has to hand back the last result for the hysteresis to work.
 * LeadingNumber supplies the plain value that NextLevel compares, so thresholds are in unscaled
 * units, 15000 for "15kW".
 */
#include "shared/ReadingLevels.h"

#include "sensors/ForeignReadings.h"
#include "sensors/SensorFeed.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace corvatine {

namespace {

constexpr std::string_view kDegreeSign = "\u00B0";

// Taken from the absolute value, so that subtracting it moves away from the threshold for a
// negative one too.
double Margin(double threshold) { return kLevelHysteresis * std::fabs(threshold); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The factor of an SI prefix that the live readings put between a value and its unit.
std::optional<double> PrefixFactor(char prefix) {
    constexpr std::array<std::pair<char, double>, 6> kPrefixes{
        {{'k', 1e3}, {'M', 1e6}, {'G', 1e9}, {'T', 1e12}, {'P', 1e15}, {'E', 1e18}}};
    for (const auto& [letter, factor] : kPrefixes) {
        if (letter == prefix) {
            return factor;
        }
    }
    return std::nullopt;
}

/// Whether `unit` is one that the live readings' texts scale with a prefix, or none at all
/// (a fan's "1.2k"): "MHz" or "MB" of another program's texts stay as they are written.
bool IsPrefixedUnit(std::string_view unit) {
    return unit.empty() || unit == "W" || unit == "J" || unit == "A" || unit == "V" ||
           unit == "%" || unit == kDegreeSign;
}

} // namespace

// Critical is tested first, so a jump past both thresholds skips Warning. With warning 80 and
// critical 90, a reading turns Critical above 90, stays so down to 88.2, then is Warning down to
// 78.4. As a lower limit, with warning 1000 and critical 500, a value of 400 becomes -400, above
// -500, and is Critical.
ReadingLevel NextLevel(double value, std::optional<double> warning, std::optional<double> critical,
                       ReadingLevel previous) {
    if (warning && critical && *critical < *warning) {
        // A lower limit: mirrored, it is the upper one.
        value = -value;
        warning = -*warning;
        critical = -*critical;
    }
    if (critical && (value > *critical || (previous == ReadingLevel::Critical &&
                                           value >= *critical - Margin(*critical)))) {
        return ReadingLevel::Critical;
    }
    if (warning && (value >= *warning ||
                    (previous != ReadingLevel::Normal && value >= *warning - Margin(*warning)))) {
        return ReadingLevel::Warning;
    }
    return ReadingLevel::Normal;
}

std::optional<double> LeadingNumber(std::string_view text) {
    const std::optional<double> number = ParseLocaleNumber(text);
    if (!number) {
        return std::nullopt;
    }
    const std::string unit = UnitAfterNumber(text);
    if (!unit.empty()) {
        // "1.2k" has nothing after its prefix and gives 1200; "MHz" leaves "Hz", which is not
        // scaled, so its number is returned as written.
        if (const std::optional<double> factor = PrefixFactor(unit.front());
            factor && IsPrefixedUnit(std::string_view(unit).substr(1))) {
            return *number * *factor;
        }
    }
    return number;
}

bool FahrenheitText(std::string_view celsius, std::string& fahrenheit) {
    std::size_t pos = 0;
    while (pos < celsius.size() && celsius[pos] == ' ') {
        ++pos;
    }
    const std::size_t start = pos;
    const bool plus = pos < celsius.size() && celsius[pos] == '+';
    if (pos < celsius.size() && (celsius[pos] == '-' || celsius[pos] == '+')) {
        ++pos;
    }
    const std::size_t digitsStart = pos;
    while (pos < celsius.size() && IsDigit(celsius[pos])) {
        ++pos;
    }
    if (pos == digitsStart) {
        return false;
    }
    char decimalMark = '.';
    int decimals = 0;
    // A mark counts only with a digit after it; "45.°C" therefore stops at the mark and fails the
    // degree sign test below.
    if (pos + 1 < celsius.size() && (celsius[pos] == '.' || celsius[pos] == ',') &&
        IsDigit(celsius[pos + 1])) {
        decimalMark = celsius[pos++];
        while (pos < celsius.size() && IsDigit(celsius[pos])) {
            ++pos;
            ++decimals;
        }
    }
    const std::size_t numberEnd = pos;
    while (pos < celsius.size() && celsius[pos] == ' ') {
        ++pos;
    }
    if (celsius.substr(pos, kDegreeSign.size()) != kDegreeSign) {
        return false;
    }
    pos += kDegreeSign.size();
    const bool namesCelsius = pos < celsius.size() && celsius[pos] == 'C';
    // Nothing may follow the sign or its C, which turns away "41°F" and "41°C max".
    if (pos + (namesCelsius ? 1 : 0) != celsius.size()) {
        return false;
    }
    const std::string_view written = celsius.substr(start, numberEnd - start);
    const std::optional<double> degrees = ParseLocaleNumber(written);
    if (!degrees) {
        return false;
    }

    // Fixed notation with the source's count of decimals: "45,3°C" gives 113.54, printed as
    // "113.5". A number too long for the buffer is refused before the output is touched.
    std::array<char, 64> buffer{};
    const std::to_chars_result printed =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), *degrees * 9 / 5 + 32,
                      std::chars_format::fixed, decimals);
    if (printed.ec != std::errc{}) {
        return false;
    }
    std::string number(buffer.data(), printed.ptr);
    // -18°C is -0.4 in Fahrenheit and prints as "-0" without decimals.
    if (number.starts_with('-') && number.find_first_not_of("-0.") == std::string::npos) {
        number.erase(0, 1); // no "-0"
    }
    std::replace(number.begin(), number.end(), '.', decimalMark);
    if (plus && !number.starts_with('-')) {
        number.insert(number.begin(), '+');
    }

    // `celsius` must not view the buffer of `fahrenheit`: its spacing and degree sign are still
    // read after this first write.
    fahrenheit.assign(celsius.substr(0, start));
    fahrenheit += number;
    fahrenheit += celsius.substr(numberEnd, pos - numberEnd);
    if (namesCelsius) {
        fahrenheit += 'F';
        // A live reading's text, no blank in it, has five characters at most.
        constexpr std::size_t kLiveTextLength = 5;
        const bool liveText = celsius.find(' ') == std::string_view::npos &&
                              CountCharacters(celsius) <= kLiveTextLength;
        // "41°C" becomes "106°F", five characters, and keeps its F; "540°C" would become "1004°F",
        // so it ends as "1004°".
        if (liveText && CountCharacters(fahrenheit) > kLiveTextLength) {
            fahrenheit.pop_back();
        }
    }
    return true;
}

} // namespace corvatine
