#pragma once

#include <string>
#include <string_view>

namespace corvatine {

/// Windows only: UTF-8, as the core keeps paths and names there, to the UTF-16 of the W
/// calls, and back. Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

} // namespace corvatine
