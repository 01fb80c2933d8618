#include "app/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace corvatine {
namespace {

std::string OptionOrVariable(const std::string& option, const char* variable) {
    if (!option.empty()) {
        return option;
    }
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

} // namespace

std::optional<std::string> DisplayProblem(const std::string& platform, const std::string& display) {
    const std::string chosenPlatform = OptionOrVariable(platform, "QT_QPA_PLATFORM");
    if (!chosenPlatform.empty() && !chosenPlatform.starts_with("xcb")) {
        return std::nullopt;
    }
    const std::string wayland = OptionOrVariable({}, "WAYLAND_DISPLAY");
    if (chosenPlatform.empty() && !wayland.empty()) {
        return std::nullopt;
    }
    const std::string chosenDisplay = OptionOrVariable(display, "DISPLAY");
    if (chosenDisplay.empty()) {
        return "corvatine: no display to open the window on (DISPLAY is not set)";
    }
    xcb_connection_t* connection = xcb_connect(chosenDisplay.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return "corvatine: cannot open display '" + chosenDisplay + "'";
    }
    return std::nullopt;
}

} // namespace corvatine
