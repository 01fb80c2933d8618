#pragma once

#include <cstdint>
#include <string_view>

namespace corvatine {

/// Converts an INI value to an integer the way Delphi's TIniFile.ReadInteger does:
/// leading spaces are skipped; "0x", "$", "x" or "X" starts at most 8 significant hex
/// digits, taken as a 32-bit pattern ("$FFFFFFFF" is -1); anything else must be a
/// decimal number with an optional sign within the 32-bit range. Any other text,
/// trailing blanks included, gives `defaultValue`.
std::int32_t ProfileStrToInt(std::string_view text, std::int32_t defaultValue);

} // namespace corvatine
