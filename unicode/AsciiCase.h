#pragma once

#include <algorithm>
#include <string_view>

namespace corvatine {

/// 'A' to 'Z' as 'a' to 'z'; every other byte as it is. Keys and markers of the file formats
/// match so, whatever the text's encoding.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace corvatine
