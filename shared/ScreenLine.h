#pragma once

#include <string>
#include <string_view>

namespace corvatine {

/// A line of the text display: built with "[" as the filler, then every "[" of it,
/// filler or not, shown as a blank.
std::string TextModeLine(std::string line);

/// Most characters a screen line can show: every glyph advances the pen by a pixel at
/// least, so a character past this one starts beyond the 176-pixel screen.
inline constexpr int kMaxScreenLineCharacters = 176;

/// The characters one screen line draws of a display line (UTF-8): a single line, as one
/// text output draws it, of no more characters than can show. A control character or a
/// line or paragraph separator is drawn as a blank, so nothing wraps onto a second line;
/// each byte of an invalid UTF-8 sequence counts as one character and is drawn as U+FFFD.
std::u32string ScreenLineCharacters(std::string_view line);

} // namespace corvatine
