#pragma once

#include <string>

namespace corvatine {

/// A line of the text display: built with "[" as the filler, then every "[" of it,
/// filler or not, shown as a blank.
std::string TextModeLine(std::string line);

} // namespace corvatine
