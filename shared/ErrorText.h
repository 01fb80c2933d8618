#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace corvatine {

/// The caption of the error box, and of the program's windows.
inline constexpr char16_t kProgramTitle[] = u"Corvatine";

/// The text an error box shows for an error message: a full stop is appended when
/// the message's last character sorts after ".", so "Cannot open file x.jpg" gains one
/// while "... failed." or "... (42)" stay as they are. For UTF-16 and UTF-8 alike: a
/// character past U+007F ends in a code unit past ".".
template <typename String> String ErrorBoxText(String message) {
    using Unit = std::make_unsigned_t<typename String::value_type>;
    if (!message.empty() && static_cast<Unit>(message.back()) > Unit{'.'}) {
        message.push_back('.');
    }
    return message;
}

/// The message (UTF-8) of the error `handler` raises, or nothing when it runs to its end.
std::optional<std::string> ErrorOf(const std::function<void()>& handler);

/// An error where no box can wait for the user (the desktop session is ending): on
/// standard error, as the box would show it.
void ReportToStandardError(const std::string& message);

} // namespace corvatine
