#pragma once

#include "unicode/WideText.h"

#include <string>
#include <string_view>

namespace corvatine::win32 {

using corvatine::Utf8FromWide;
using corvatine::WideFromUtf8;

/// The characters of a screen line as UTF-16.
std::wstring WideFromCodePoints(std::u32string_view characters);

/// The W calls' strings and the core's UTF-16 strings are the same code units.
std::u16string U16FromWide(std::wstring_view text);
std::wstring WideFromU16(std::u16string_view text);

} // namespace corvatine::win32
