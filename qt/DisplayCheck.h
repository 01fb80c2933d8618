#pragma once

#include <memory>
#include <optional>
#include <string>

namespace corvatine {

/// What was found of the display the program would use.
struct DisplayCheck {
    /// Why no window can open, as one line for standard error; nothing when it can. Without
    /// this, Qt aborts the process.
    std::optional<std::string> problem;
    /// The X connection the check made, to hold until Qt has its own: an X server whose
    /// last client leaves resets itself and meanwhile refuses new ones.
    std::shared_ptr<void> connection;
    /// The Qt platform to start on, when the user named none: the first of the desktop's
    /// that works, so Qt does not try, and report, one that cannot.
    std::optional<std::string> platform;
};

/// Checks the display; `platform` and `display` are the command line's -platform and
/// -display, or empty. Without either, a Wayland session is tried first, and X after it.
DisplayCheck CheckDisplay(const std::string& platform, const std::string& display);

/// The X display an X display name means, without its screen: ":0", ":0.0" and "unix:0"
/// are all ":0". A name that is no X display name is given back as it is.
std::string XDisplayIdentity(const std::string& display);

} // namespace corvatine
