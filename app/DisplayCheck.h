#pragma once

#include <optional>
#include <string>

namespace corvatine {

/// Why no window can open on the X display the program would use, as one line for
/// standard error; nothing when it can, or when another platform than X11 may be picked
/// (Qt's own start-up reports on those). Without this, Qt aborts the process.
/// `platform` and `display` are the command line's -platform and -display, or empty.
std::optional<std::string> DisplayProblem(const std::string& platform, const std::string& display);

} // namespace corvatine
