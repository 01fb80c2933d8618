#include "shared/ReadingChoices.h"

#include "sensors/SensorNaming.h"
#include "unicode/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvatine {
namespace {

constexpr char kMissing[] = "\x01";

bool StorableKey(std::string_view key) {
    return !key.empty() && key.front() != '[' && key.find_first_of("=\r\n") == key.npos &&
           key.find('\0') == key.npos;
}

bool StorableInShowLine(std::string_view key) {
    return StorableKey(key) && key.find_first_of(",; \t") == key.npos;
}

std::optional<std::uint32_t> ParseColour(std::string_view text) {
    std::uint32_t colour = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), colour);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        colour > 0x00FFFFFF) {
        return std::nullopt;
    }
    return colour;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

const ReadingChoice& ReadingChoices::For(std::string_view key) const {
    static const ReadingChoice kNone;
    const auto found = readings.find(AsciiUpperCopy(key));
    return found == readings.end() ? kNone : found->second;
}

std::optional<ThresholdChoice> ParseThreshold(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) {
        return ThresholdChoice{};
    }
    if (EqualsIgnoringAsciiCase(text, "none")) {
        return ThresholdChoice{true, std::nullopt};
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return ThresholdChoice{true, value};
}

std::string ThresholdText(const ThresholdChoice& threshold) {
    if (!threshold.set) {
        return {};
    }
    if (!threshold.value) {
        return "none";
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, *threshold.value).ptr;
    return std::string(text, end);
}

ReadingChoices LoadReadingChoices(const ProfileFileText& file,
                                  const std::vector<std::string>& keys) {
    ReadingChoices choices;
    const std::string show = file.String(kSensorsSection, "show", kMissing);
    if (show != kMissing) {
        choices.shown = ParseSensorChoice(show);
    }
    if (const auto colour = ParseColour(file.String(kSensorsSection, "warning-colour", ""))) {
        choices.warningColour = *colour;
    }
    if (const auto colour = ParseColour(file.String(kSensorsSection, "critical-colour", ""))) {
        choices.criticalColour = *colour;
    }
    if (EqualsIgnoringAsciiCase(Trimmed(file.String(kSensorsSection, "units", "")), "fahrenheit")) {
        choices.units = TemperatureUnit::Fahrenheit;
    }
    for (const std::string& key : keys) {
        if (!StorableKey(key)) {
            continue;
        }
        const std::string name = file.String(kSensorsSection, "name." + key, kMissing);
        const std::string warning = file.String(kSensorsSection, "warning." + key, kMissing);
        const std::string critical = file.String(kSensorsSection, "critical." + key, kMissing);
        if (name == kMissing && warning == kMissing && critical == kMissing) {
            continue;
        }
        ReadingChoice choice;
        if (name != kMissing) {
            choice.screenName = std::string(Trimmed(name));
        }
        if (warning != kMissing) {
            choice.warning = ParseThreshold(warning).value_or(ThresholdChoice{});
        }
        if (critical != kMissing) {
            choice.critical = ParseThreshold(critical).value_or(ThresholdChoice{});
        }
        choices.readings[AsciiUpperCopy(key)] = choice;
    }
    return choices;
}

StoredReadingChoices::StoredReadingChoices(
    const std::vector<std::string>& shown,
    const std::vector<std::pair<std::string, ReadingChoice>>& choices,
    const ReadingChoices& before) {
    std::string show;
    for (const std::string& key : shown) {
        if (StorableInShowLine(key)) {
            show += show.empty() ? "" : ",";
            show += key;
        }
    }
    lines_.emplace_back("show", show);
    for (const auto& [key, choice] : choices) {
        if (!StorableKey(key) ||
            (choice.IsDefault() && !before.readings.contains(AsciiUpperCopy(key)))) {
            continue;
        }
        lines_.emplace_back("name." + key, choice.screenName);
        lines_.emplace_back("warning." + key, ThresholdText(choice.warning));
        lines_.emplace_back("critical." + key, ThresholdText(choice.critical));
    }
}

std::vector<ProfileEntry> StoredReadingChoices::Entries() const {
    std::vector<ProfileEntry> entries;
    entries.reserve(lines_.size());
    for (const auto& [key, value] : lines_) {
        entries.push_back({kSensorsSection, key, value});
    }
    return entries;
}

} // namespace corvatine
