#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace corvatine {

/// 'A' to 'Z' as 'a' to 'z'; every other byte as it is. Keys and markers of the file formats
/// match so, whatever the text's encoding.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `text` with 'a' to 'z' as 'A' to 'Z': a key to look names up by whatever their case.
inline std::string AsciiUpperCopy(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), AsciiUpper);
    return upper;
}

/// `text` without the blanks and tabs it starts and ends with: the settings' values as typed.
constexpr std::string_view TrimAsciiBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace corvatine
