#pragma once

#include <memory>
#include <optional>
#include <string>

namespace corvatine {

/// What was found of the X display the program would use.
struct DisplayCheck {
    /// Why no window can open there, as one line for standard error; nothing when it can,
    /// or when another platform than X11 may be picked (Qt's own start-up reports on
    /// those). Without this, Qt aborts the process.
    std::optional<std::string> problem;
    /// The connection the check made, to hold until Qt has its own: an X server whose last
    /// client leaves resets itself and meanwhile refuses new ones.
    std::shared_ptr<void> connection;
};

/// Checks the display; `platform` and `display` are the command line's -platform and
/// -display, or empty.
DisplayCheck CheckDisplay(const std::string& platform, const std::string& display);

/// The X display an X display name means, without its screen: ":0", ":0.0" and "unix:0"
/// are all ":0". A name that is no X display name is given back as it is.
std::string XDisplayIdentity(const std::string& display);

} // namespace corvatine
