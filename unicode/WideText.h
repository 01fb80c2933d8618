#pragma once

#include <string>
#include <string_view>

namespace corvatine {

/// Windows only: UTF-8, as the core keeps paths and names there, to the UTF-16 of the W
/// calls, and back. Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

/// Code points, as a screen line holds them, to UTF-16: those past U+FFFF as surrogate pairs.
std::wstring WideFromCodePoints(std::u32string_view characters);

/// The W calls' strings and the core's UTF-16 strings are the same code units.
std::u16string U16FromWide(std::wstring_view text);
std::wstring WideFromU16(std::u16string_view text);

} // namespace corvatine
