#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text in the system's 8-bit code page, as older editors write it.
namespace corvatine::platform {

/// Bytes that are neither UTF-8 nor UTF-16, in UTF-8: on Windows read in the ANSI code page,
/// where the system's 8-bit strings are. Elsewhere nothing: the bytes are kept as they are,
/// file names there being bytes.
std::optional<std::string> AnsiToUtf8(std::string_view bytes);

/// UTF-8 text back in the ANSI code page; nothing where a character has no byte there, and
/// nothing on systems without one.
std::optional<std::string> Utf8ToAnsi(std::string_view text);

} // namespace corvatine::platform
