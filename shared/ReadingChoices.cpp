/*
 * Turns the text of the settings section into a ReadingChoices and back into lines to store.
 * Loading starts from the defaults and replaces only what it can parse, so a bad value costs that
 * one setting and not the rest. Storing filters out keys that would not survive the file's syntax,
 * then writes texts that the same parsers read back. Readings are looked up by upper-cased key in
 * both directions, so the case of a key in the file makes no difference.
 */
#include "shared/ReadingChoices.h"

#include "sensors/SensorNaming.h"
#include "unicode/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace corvatine {
namespace {

// Handed over as the default for "show", so that a line that is absent can be told from one that
// is there but empty.
constexpr char kMissing[] = "\x01";

// An "=" would end the key early, a leading "[" would read as a section header, and a line break
// would split the line.
bool StorableKey(std::string_view key) {
    return !key.empty() && key.front() != '[' && key.find_first_of("=\r\n") == key.npos &&
           key.find('\0') == key.npos;
}

// The "show" line joins its keys with commas, so a key holding a separator would come back as
// several.
bool StorableInShowLine(std::string_view key) {
    return StorableKey(key) && key.find_first_of(",; \t") == key.npos;
}

// Decimal digits only, and all of the text: "49151" gives 0x00BFFF, while " 255", "0xFF" and
// 16777216 give nothing.
std::optional<std::uint32_t> ParseColour(std::string_view text) {
    std::uint32_t colour = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), colour);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        colour > 0x00FFFFFF) {
        return std::nullopt;
    }
    return colour;
}

} // namespace

const ReadingChoice& ReadingChoices::For(std::string_view key) const {
    static const ReadingChoice kNone;
    const auto found = readings.find(AsciiUpperCopy(key));
    return found == readings.end() ? kNone : found->second;
}

std::optional<ThresholdChoice> ParseThreshold(std::string_view text) {
    text = TrimAsciiBlanks(text);
    if (text.empty()) {
        return ThresholdChoice{};
    }
    if (EqualsIgnoringAsciiCase(text, "none")) {
        return ThresholdChoice{true, std::nullopt};
    }
    // from_chars takes a minus but refuses a plus, so "+80" has to lose its sign first.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which no reading could sensibly be compared with.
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

ReadingChoices LoadReadingChoices(const ProfileFileText& file) {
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
    if (EqualsIgnoringAsciiCase(TrimAsciiBlanks(file.String(kSensorsSection, "units", "")),
                                "fahrenheit")) {
        choices.units = TemperatureUnit::Fahrenheit;
    }
    // One pass over the section: the first line of each reading's field holds, as a
    // lookup of that key would find it.
    std::map<std::string, std::set<std::string_view>> seen;
    for (const auto& [key, value] : file.Entries(kSensorsSection)) {
        for (const std::string_view field : {"name.", "warning.", "critical."}) {
            if (key.size() <= field.size() ||
                !EqualsIgnoringAsciiCase(std::string_view(key).substr(0, field.size()), field)) {
                continue;
            }
            const std::string reading = AsciiUpperCopy(std::string_view(key).substr(field.size()));
            // A field counts as seen even when its value is not understood, so a later duplicate
            // cannot replace it. The set's views point at the string literals above and outlive
            // the loop.
            if (!seen[reading].insert(field).second) {
                break;
            }
            ReadingChoice& choice = choices.readings[reading];
            if (field == "name.") {
                choice.screenName = std::string(TrimAsciiBlanks(value));
            } else {
                (field == "warning." ? choice.warning : choice.critical) =
                    ParseThreshold(value).value_or(ThresholdChoice{});
            }
            break;
        }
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
    // Added even when empty, since loading treats an empty line differently from an absent one.
    lines_.emplace_back("show", show);
    for (const auto& [key, choice] : choices) {
        // A default choice is skipped unless the reading had an entry before; then its three lines
        // go out with empty values, which load as the defaults and so override the old ones.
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
