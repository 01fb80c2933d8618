/*
 * Turns the text of an INI value into a signed 32-bit integer. ProfileStrToInt drops leading
 * spaces and lets the prefix choose the hex or the decimal parser. Both parsers report unusable
 * text as nullopt, so the caller's default is applied in one place, at the end.
 */
#include "settings/ProfileInt.h"

#include <optional>

namespace corvatine {
namespace {

std::optional<std::uint32_t> HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint32_t>(c - 'A' + 10);
    return std::nullopt;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
    constexpr int kMaxSignificantDigits = 8;
    if (digits.empty())
        return std::nullopt;
    std::uint32_t pattern = 0;
    int significantDigits = 0;
    for (const char c : digits) {
        const auto digit = HexDigitValue(c);
        if (!digit)
            return std::nullopt;
        // Leading zeros do not count towards the limit: "$000000001F" has ten digits but two
        // significant ones, and gives 31. A ninth significant digit would shift bits out of the
        // 32-bit pattern.
        if (pattern != 0 || *digit != 0)
            ++significantDigits;
        if (significantDigits > kMaxSignificantDigits)
            return std::nullopt;
        pattern = (pattern << 4) | *digit;
    }
    return static_cast<std::int32_t>(pattern);
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches a sign with nothing after it as well as empty text.
    if (text.empty())
        return std::nullopt;
    // The magnitude may reach 2^31 only for a negative number.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit keeps the 64-bit magnitude from overflowing on long input.
        // "2147483648" is refused here, while "-2147483648" just reaches its limit.
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::int32_t ProfileStrToInt(std::string_view text, std::int32_t defaultValue) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return defaultValue;
    text.remove_prefix(start);

    std::optional<std::int32_t> value;
    // front() is valid below, because a character other than a space was found above.
    if (text.starts_with("0x") || text.starts_with("0X"))
        value = ParseHex(text.substr(2));
    else if (text.front() == '$' || text.front() == 'x' || text.front() == 'X')
        value = ParseHex(text.substr(1));
    else
        value = ParseDecimal(text);
    return value.value_or(defaultValue);
}

} // namespace corvatine
