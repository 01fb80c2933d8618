#include "sensors/ForeignReadings.h"

#include "sensors/HardwareMonitor.h"
#include "sensors/SensorFeed.h"
#include "sensors/SensorNaming.h"
#include "sensors/SensorText.h"

#include <charconv>
#include <cmath>
#include <set>

namespace corvatine {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The blanks a locale puts between groups of digits: space, no-break space (U+00A0) and
/// narrow no-break space (U+202F).
std::size_t GroupBlankLength(std::string_view text, std::size_t pos) {
    if (text.substr(pos, 1) == " ") {
        return 1;
    }
    if (text.substr(pos, 2) == "\xC2\xA0") {
        return 2;
    }
    if (text.substr(pos, 3) == "\xE2\x80\xAF") {
        return 3;
    }
    return 0;
}

/// Where the number at the start of `text` ends, digit-group blanks included.
std::size_t NumberEnd(std::string_view text) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        ++pos;
    }
    std::size_t end = pos;
    while (pos < text.size()) {
        if (IsDigit(text[pos])) {
            end = ++pos;
        } else if ((text[pos] == '.' || text[pos] == ',') && pos + 1 < text.size() &&
                   IsDigit(text[pos + 1]) && end == pos) {
            ++pos;
        } else if (const std::size_t blank = GroupBlankLength(text, pos);
                   blank > 0 && end == pos && pos + blank < text.size() &&
                   IsDigit(text[pos + blank])) {
            pos += blank;
        } else {
            break;
        }
    }
    return end;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

enum class UnitClass { Kind, Use, Clock, Other };

struct UnitMeaning {
    UnitClass unitClass = UnitClass::Other;
    ReadingKind kind = ReadingKind::Temperature;
    double scale = 1;
    double offset = 0;
};

UnitMeaning MeaningOf(std::string_view unit) {
    const auto kind = [](ReadingKind k, double scale = 1, double offset = 0) {
        return UnitMeaning{UnitClass::Kind, k, scale, offset};
    };
    if (unit == "°C" || unit == "C") {
        return kind(ReadingKind::Temperature);
    }
    if (unit == "°F" || unit == "F") {
        return kind(ReadingKind::Temperature, 5.0 / 9.0, -32);
    }
    if (unit == "RPM") {
        return kind(ReadingKind::Fan);
    }
    if (unit == "V") {
        return kind(ReadingKind::Voltage);
    }
    if (unit == "mV") {
        return kind(ReadingKind::Voltage, 0.001);
    }
    if (unit == "W") {
        return kind(ReadingKind::Power);
    }
    if (unit == "A") {
        return kind(ReadingKind::Current);
    }
    if (unit == "J") {
        return kind(ReadingKind::Energy);
    }
    if (unit == "%RH") {
        return kind(ReadingKind::Humidity);
    }
    if (unit == "%") {
        return {UnitClass::Use};
    }
    if (unit == "MHz") {
        return {UnitClass::Clock};
    }
    return {};
}

/// A whole number that fits a reading's text, with k or M when it is wide.
std::string WholeText(double value) {
    const double rounded = std::round(value);
    std::string text = std::to_string(static_cast<long long>(rounded));
    if (CountCharacters(text) <= kMaxReadingTextLength) {
        return text;
    }
    for (const auto& [divisor, prefix] :
         {std::pair{1e3, "k"}, std::pair{1e6, "M"}, std::pair{1e9, "G"}}) {
        text = std::to_string(static_cast<long long>(std::round(value / divisor))) + prefix;
        if (CountCharacters(text) <= kMaxReadingTextLength) {
            return text;
        }
    }
    return std::string(kNotReadMark);
}

std::string TextOf(const ForeignReading& reading, const UnitMeaning& meaning) {
    if (!reading.value || !std::isfinite(*reading.value)) {
        return std::string(kNotReadMark);
    }
    switch (meaning.unitClass) {
    case UnitClass::Kind:
        return ReadingText(meaning.kind, (*reading.value + meaning.offset) * meaning.scale);
    case UnitClass::Use:
        return PercentText(static_cast<int>(std::lround(*reading.value)));
    case UnitClass::Clock:
    case UnitClass::Other:
        return WholeText(*reading.value);
    }
    return std::string(kNotReadMark);
}

char LetterOf(const UnitMeaning& meaning) {
    switch (meaning.unitClass) {
    case UnitClass::Kind:
        return KindLetter(meaning.kind);
    case UnitClass::Use:
        return 'U';
    case UnitClass::Clock:
        return 'C';
    case UnitClass::Other:
        return 'M';
    }
    return 'M';
}

/// LibreHardwareMonitor's hardware kinds, by the start of their SensorId, and the Linux
/// drivers whose rules fit them.
std::string LhmFamily(std::string_view sensorId) {
    if (sensorId.starts_with("/amdcpu/")) {
        return "k10temp";
    }
    if (sensorId.starts_with("/intelcpu/")) {
        return "coretemp";
    }
    if (sensorId.starts_with("/gpu-")) {
        return "amdgpu";
    }
    return {};
}

std::string HwinfoFamily(std::string_view sensor) {
    if (sensor.starts_with("CPU")) {
        return "coretemp";
    }
    if (sensor.starts_with("GPU")) {
        return "amdgpu";
    }
    return {};
}

/// LibreHardwareMonitor's sensor types that need no unit to be understood.
std::string LhmUnit(std::string_view type, std::string_view valueText) {
    if (type == "Temperature" || type == "Fan" || type == "Voltage" || type == "Power" ||
        type == "Current" || type == "Clock") {
        return UnitAfterNumber(valueText);
    }
    if (type == "Load" || type == "Control" || type == "Level") {
        return "%";
    }
    if (type == "Humidity") {
        return "%RH";
    }
    return UnitAfterNumber(valueText);
}

void CollectLhm(const JsonValue& node, std::vector<std::string_view>& texts,
                std::vector<ForeignReading>& readings) {
    const std::optional<std::string_view> text = node.Text("Text");
    if (const std::optional<std::string_view> sensorId = node.Text("SensorId")) {
        ForeignReading reading;
        reading.identity = std::string(*sensorId);
        // The sensor's hardware is the node above its type's group ("Temperatures").
        reading.group = texts.size() >= 2 ? std::string(texts[texts.size() - 2]) : std::string();
        reading.label = std::string(text.value_or(*sensorId));
        reading.family = LhmFamily(*sensorId);
        const std::string_view valueText = node.Text("Value").value_or("");
        reading.unit = LhmUnit(node.Text("Type").value_or(""), valueText);
        reading.value = ParseLocaleNumber(valueText);
        readings.push_back(std::move(reading));
    }
    const JsonValue* children = node.Member("Children");
    if (children == nullptr || children->type != JsonValue::Type::Array) {
        return;
    }
    texts.push_back(text.value_or(""));
    for (const JsonValue& child : children->items) {
        if (child.type == JsonValue::Type::Object) {
            CollectLhm(child, texts, readings);
        }
    }
    texts.pop_back();
}

} // namespace

std::optional<double> ParseLocaleNumber(std::string_view text) {
    text = TrimBlanks(text);
    const std::size_t end = NumberEnd(text);
    std::string digits;
    std::size_t lastSeparator = std::string_view::npos;
    bool mixed = false;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '.' || text[i] == ',') {
            if (lastSeparator != std::string_view::npos && text[lastSeparator] != text[i]) {
                mixed = true;
            }
            lastSeparator = i;
        }
    }
    bool anyDigit = false;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            digits += c;
            anyDigit = true;
        } else if (c == '-' || c == '+') {
            digits += c;
        } else if (c == '.' || c == ',') {
            // Repeats of one separator ("1.234.567") group digits; with two kinds the last
            // one marks the decimals.
            const bool decimal = i == lastSeparator && (mixed || text.substr(0, end).find(c) == i);
            if (decimal) {
                digits += '.';
            }
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    // from_chars, unlike strtod, does not follow the process's locale.
    // from_chars takes a minus sign but no plus.
    const std::string_view written = std::string_view(digits).substr(digits[0] == '+' ? 1 : 0);
    double number = 0;
    const std::from_chars_result read =
        std::from_chars(written.data(), written.data() + written.size(), number);
    if (read.ec != std::errc{}) {
        return std::nullopt;
    }
    return number;
}

std::string UnitAfterNumber(std::string_view text) {
    text = TrimBlanks(text);
    return std::string(TrimBlanks(text.substr(NumberEnd(text))));
}

std::vector<SourceReading> NameForeignReadings(const std::vector<ForeignReading>& readings) {
    std::vector<MonitorFeature> features;
    std::vector<UnitMeaning> meanings;
    for (const ForeignReading& reading : readings) {
        const UnitMeaning meaning = MeaningOf(reading.unit);
        meanings.push_back(meaning);
        MonitorFeature feature;
        feature.chip = reading.group;
        feature.driver = reading.family;
        feature.name = reading.identity;
        feature.label = reading.label;
        // Only readings of a kind take part in the role rules.
        feature.kind = meaning.unitClass == UnitClass::Kind ? meaning.kind : ReadingKind::Beep;
        features.push_back(std::move(feature));
    }
    std::vector<std::string> ids = ConventionalRoleIds(features);
    std::set<std::string> taken(ids.begin(), ids.end());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (!ids[i].empty()) {
            continue;
        }
        // Two readings of one identity (a program that lists one twice) keep apart.
        std::string identity = readings[i].identity;
        std::string id = HashedSensorId(LetterOf(meanings[i]), identity);
        while (taken.contains(id)) {
            identity += '\x1f';
            id = HashedSensorId(LetterOf(meanings[i]), identity);
        }
        taken.insert(id);
        ids[i] = std::move(id);
    }
    const std::vector<std::string> labels = DisplayLabels(features);
    std::vector<SourceReading> named;
    named.reserve(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        named.push_back({std::move(ids[i]), labels[i], TextOf(readings[i], meanings[i])});
    }
    return named;
}

std::vector<ForeignReading>
HwinfoReadings(const std::function<std::optional<std::string>(const std::string& name)>& value) {
    std::vector<ForeignReading> readings;
    for (std::size_t i = 0;; ++i) {
        const std::string index = std::to_string(i);
        const std::optional<std::string> label = value("Label" + index);
        if (!label) {
            break;
        }
        ForeignReading reading;
        reading.group = value("Sensor" + index).value_or("");
        reading.label = *label;
        reading.identity = reading.group + '\x1f' + reading.label;
        reading.family = HwinfoFamily(reading.group);
        const std::string formatted = value("Value" + index).value_or("");
        reading.unit = UnitAfterNumber(formatted);
        const std::optional<std::string> raw = value("ValueRaw" + index);
        reading.value = raw ? ParseLocaleNumber(*raw) : std::nullopt;
        if (!reading.value) {
            reading.value = ParseLocaleNumber(formatted);
        }
        readings.push_back(std::move(reading));
    }
    return readings;
}

std::optional<std::vector<ForeignReading>> LhmReadings(std::string_view json) {
    const std::optional<JsonValue> root = ParseJson(json);
    if (!root || root->type != JsonValue::Type::Object || root->Member("Children") == nullptr) {
        return std::nullopt;
    }
    std::vector<ForeignReading> readings;
    std::vector<std::string_view> texts;
    CollectLhm(*root, texts, readings);
    return readings;
}

} // namespace corvatine
