#include "sensors/SensorText.h"

#include "sensors/SensorFeed.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace corvatine {

namespace {

/// `value` with `decimals` places as printf rounds it, as lm-sensors prints its values (the
/// double's own value to the nearest, a tie to even: 4.625 gives 4.62, 1.255, a hair below
/// its half in binary, 1.25), and no sign on a zero.
std::string Fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return std::string(kNotReadMark);
    }
    std::string text(buffer.data(), static_cast<std::size_t>(length));
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1); // no "-0"
    }
    return text;
}

enum class Prefixes { Allowed, None };

/// The value with the most decimals (up to `maxDecimals`) that fits, in the plain unit or,
/// failing that, with the smallest prefix that lets it fit; the not-read mark when none does.
std::string Fitted(double value, std::string_view unit, int maxDecimals,
                   Prefixes prefixes = Prefixes::Allowed) {
    constexpr std::array<std::string_view, 7> kPrefixes{"", "k", "M", "G", "T", "P", "E"};
    double scaled = value;
    for (const std::string_view prefix : kPrefixes) {
        if (!prefix.empty() && prefixes == Prefixes::None) {
            break;
        }
        if (!prefix.empty() && std::fabs(scaled) < 1) {
            break; // a prefix would turn the value into zero
        }
        for (int decimals = maxDecimals; decimals >= 0; --decimals) {
            std::string text = Fixed(scaled, decimals);
            text += prefix;
            text += unit;
            if (CountCharacters(text) <= kMaxReadingTextLength) {
                return text;
            }
        }
        scaled /= 1000;
    }
    return std::string(kNotReadMark);
}

} // namespace

std::string ReadingText(ReadingKind kind, double value) {
    if (!std::isfinite(value)) {
        return std::string(kNotReadMark);
    }
    switch (kind) {
    case ReadingKind::Temperature: {
        // Past -99 or 999 the degree sign alone still says what it is.
        for (const std::string_view unit : {"\u00B0C", "\u00B0"}) {
            std::string text = Fitted(value, unit, 0, Prefixes::None);
            if (text != kNotReadMark) {
                return text;
            }
        }
        return Fitted(value, "\u00B0", 0);
    }
    case ReadingKind::Fan:
        return Fitted(value, "", 0);
    case ReadingKind::Voltage:
    case ReadingKind::Vid:
        return Fitted(value, "V", 2);
    case ReadingKind::Power:
        return Fitted(value, "W", 2);
    case ReadingKind::Energy:
        return Fitted(value, "J", 2);
    case ReadingKind::Current:
        return Fitted(value, "A", 2);
    case ReadingKind::Humidity:
        return Fitted(value, "%", 1);
    case ReadingKind::Intrusion:
        return std::string(value != 0 ? kAlarmMark : "OK");
    case ReadingKind::Beep:
        return value != 0 ? "ON" : "OFF";
    }
    return std::string(kNotReadMark);
}

std::string SampleText(ReadingKind kind, const MonitorSample& sample) {
    if (sample.fault) {
        return std::string(kFaultMark);
    }
    if (!sample.read) {
        return std::string(kNotReadMark);
    }
    if (!sample.value) {
        // Flags alone: only the flag is there to show.
        if (sample.alarm) {
            return std::string(kAlarmMark);
        }
        return kind == ReadingKind::Intrusion ? "OK" : std::string(kNotReadMark);
    }
    // An intrusion's alarm is all it tells; any other reading keeps its number, which matters
    // most while its alarm is on, and the alarm goes beside the text as its flag.
    if (kind == ReadingKind::Intrusion && sample.alarm) {
        return std::string(kAlarmMark);
    }
    return ReadingText(kind, *sample.value);
}

std::string_view ReadingUnit(ReadingKind kind) {
    switch (kind) {
    case ReadingKind::Temperature:
        return "\u00B0C";
    case ReadingKind::Fan:
        return "RPM";
    case ReadingKind::Voltage:
    case ReadingKind::Vid:
        return "V";
    case ReadingKind::Power:
        return "W";
    case ReadingKind::Energy:
        return "J";
    case ReadingKind::Current:
        return "A";
    case ReadingKind::Humidity:
        return "%RH";
    case ReadingKind::Intrusion:
    case ReadingKind::Beep:
        break;
    }
    return "";
}

std::string PercentText(int percent) { return std::to_string(percent) + "%"; }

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
