#include "sensors/SensorFeed.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace corvatine {

namespace {

constexpr std::size_t kNamePrefixLength = 6;
constexpr std::string_view kTimeIdentifier = "STIME";

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// Bytes in the character that starts at text[pos]: a well-formed UTF-8 sequence (no
/// overlong form, no surrogate, nothing past U+10FFFF) is one character; each byte of
/// anything else is a character of its own.
std::size_t CharacterLength(std::string_view text, std::size_t pos) {
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos);
    std::size_t length = 0;
    // The range the second byte must fall in, which rules out the forms above.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    if (pos + length > text.size() || byteAt(pos + 1) < low || byteAt(pos + 1) > high) {
        return 1;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsUtf8Continuation(byteAt(pos + i))) {
            return 1;
        }
    }
    return length;
}

std::string_view DropCharacters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t dropped = 0; dropped < count && pos < text.size(); ++dropped) {
        pos += CharacterLength(text, pos);
    }
    return text.substr(pos);
}

/// The value's string data up to its first zero; empty when it is gone or holds no data.
std::string ReadSensorString(RegistryReader& key, const std::string& valueName) {
    // Another program may be rewriting the value; a few tries let it settle.
    constexpr int kReadAttempts = 4;
    const auto failed = [&valueName] {
        return SensorError("Failed to get data for '" + valueName + "'");
    };
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ValueQuery info = key.QueryValueSize(valueName);
        if (info.status == RegistryStatus::MoreData) {
            continue;
        }
        if (info.status != RegistryStatus::Ok || info.size == 0) {
            return {};
        }
        std::vector<std::uint8_t> buffer(info.size);
        const ValueQuery read = key.ReadValue(valueName, buffer);
        if (read.status == RegistryStatus::MoreData) {
            continue;
        }
        if (read.status == RegistryStatus::NotFound) {
            return {};
        }
        if (read.status != RegistryStatus::Ok) {
            throw failed();
        }
        if (read.type != RegistryType::String && read.type != RegistryType::ExpandString) {
            throw SensorError("Invalid data type for '" + valueName + "'");
        }
        const std::string_view data(reinterpret_cast<const char*>(buffer.data()), read.size);
        return std::string(data.substr(0, data.find('\0')));
    }
    throw failed();
}

std::size_t PadLength(std::size_t used) {
    return kSensorLineWidth - std::min(used, kSensorLineWidth);
}

} // namespace

std::size_t CountCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos)) {
        ++count;
    }
    return count;
}

void OpenSensorSource(RegistryReader& key, std::vector<std::string>& names) {
    key.OpenKeyReadOnly(kSensorKeyPath);
    names = key.ValueNames();
}

std::string FormatSensorLine(RegistryReader& key, const std::string& valueName, bool fullString,
                             char filler) {
    std::string value = ReadSensorString(key, valueName);
    std::string_view identifier = DropCharacters(valueName, kNamePrefixLength);
    if (identifier == kTimeIdentifier) {
        identifier = {};
        value.append(2, filler);
    }
    if (!fullString) {
        identifier = {};
    }
    const std::size_t pad = PadLength(CountCharacters(identifier) + CountCharacters(value));
    std::string line;
    line.reserve(identifier.size() + pad + value.size());
    line += identifier;
    line.append(pad, filler);
    line += value;
    return line;
}

} // namespace corvatine
