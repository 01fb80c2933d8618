/*
 * For systems without an ANSI code page: both conversions give nullopt for any text.
 */
#include "platform/AnsiText.h"

namespace corvatine::platform {

std::optional<std::string> AnsiToUtf8(std::string_view) { return std::nullopt; }

std::optional<std::string> Utf8ToAnsi(std::string_view) { return std::nullopt; }

} // namespace corvatine::platform
