#include "sensors/SensorFeed.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "unicode/Utf8.h"

namespace corvatine {

namespace {

constexpr std::size_t kNamePrefixLength = 6;
constexpr std::string_view kTimeIdentifier = "STIME";

/// Bytes in the character that starts at text[pos]: a well-formed UTF-8 sequence is one
/// character; each byte of anything else is a character of its own.
std::size_t CharacterLength(std::string_view text, std::size_t pos) {
    return std::max<std::size_t>(DecodeUtf8(text, pos).length, 1);
}

std::size_t PadLength(std::size_t used) {
    return kSensorLineWidth - std::min(used, kSensorLineWidth);
}

} // namespace

std::string_view DropCharacters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t dropped = 0; dropped < count && pos < text.size(); ++dropped) {
        pos += CharacterLength(text, pos);
    }
    return text.substr(pos);
}

std::string_view SensorIdentifier(std::string_view valueName) {
    return DropCharacters(valueName, kNamePrefixLength);
}

std::size_t CountCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos)) {
        ++count;
    }
    return count;
}

std::string_view ReadSensorText(RegistryReader& key, const std::string& valueName) {
    // Another program may be rewriting the value; a few tries let it settle.
    constexpr int kReadAttempts = 4;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ValueQuery read = key.ReadString(valueName);
        if (read.status == RegistryStatus::MoreData) {
            continue;
        }
        if (read.status == RegistryStatus::NotFound) {
            return {};
        }
        if (read.status != RegistryStatus::Ok) {
            break;
        }
        if (read.size == 0) {
            return {};
        }
        if (read.type != RegistryType::String && read.type != RegistryType::ExpandString) {
            throw SensorError("Invalid data type for '" + valueName + "'");
        }
        return key.Data();
    }
    throw SensorError("Failed to get data for '" + valueName + "'");
}

void OpenSensorSource(RegistryReader& key, std::vector<std::string>& names) {
    key.OpenKeyReadOnly(kSensorKeyPath);
    names = key.ValueNames();
}

void ComposeSensorLine(const SensorLineParts& parts, bool fullString, char filler,
                       std::string& line) {
    std::string_view name = parts.screenName;
    const std::string_view identifier = SensorIdentifier(parts.valueName);
    std::size_t trailing = 0;
    if (identifier == kTimeIdentifier) {
        trailing = 2;
    } else if (name.empty()) {
        name = identifier;
    }
    if (!fullString) {
        name = {};
    }
    const std::size_t pad = PadLength(CountCharacters(parts.mark) + CountCharacters(name) +
                                      CountCharacters(parts.value) + trailing);
    line.clear();
    line += parts.mark;
    line += name;
    line.append(pad, filler);
    line += parts.value;
    line.append(trailing, filler);
}

void FormatSensorLineInto(RegistryReader& key, const std::string& valueName, bool fullString,
                          char filler, std::string& line) {
    const std::string_view value = ReadSensorText(key, valueName);
    ComposeSensorLine({valueName, {}, value, {}}, fullString, filler, line);
}

std::string FormatSensorLine(RegistryReader& key, const std::string& valueName, bool fullString,
                             char filler) {
    std::string line;
    FormatSensorLineInto(key, valueName, fullString, filler, line);
    return line;
}

} // namespace corvatine
