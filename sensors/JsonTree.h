#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small JSON reader for the one reply Corvatine asks for: a sensor program's tree of
// readings. It keeps numbers as their text, and refuses rather than guesses.
namespace corvatine {

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    /// A string's text in UTF-8, a number's as written, "true" or "false".
    std::string text;
    std::vector<JsonValue> items;
    /// An object's members in their order; a vector of a type complete only below, which
    /// a pair could not be.
    std::vector<JsonMember> members;

    /// The first member named `name`, or null.
    const JsonValue* Member(std::string_view name) const;
    /// The member's text when it is a string or a number.
    std::optional<std::string_view> Text(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

/// Arrays and objects nested deeper than this are refused, so a hostile reply cannot
/// exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 64;

/// The whole of `text` as one JSON value; nothing when it is not well-formed, nests
/// deeper than kMaxJsonDepth, or has anything but blanks after the value.
std::optional<JsonValue> ParseJson(std::string_view text);

} // namespace corvatine
