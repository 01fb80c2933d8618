#pragma once

#include <string>

namespace corvatine {

/// The caption of the error box, and of the program's windows.
inline constexpr char16_t kProgramTitle[] = u"Corvatine";

/// The text an error box shows for an error message: a full stop is appended when
/// the message's last character sorts after ".", so "Cannot open file x.jpg" gains one
/// while "... failed." or "... (42)" stay as they are.
std::u16string ErrorBoxText(std::u16string message);

} // namespace corvatine
