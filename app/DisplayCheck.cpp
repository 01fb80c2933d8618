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

DisplayCheck CheckDisplay(const std::string& platform, const std::string& display) {
    const std::string chosenPlatform = OptionOrVariable(platform, "QT_QPA_PLATFORM");
    if (!chosenPlatform.empty() && !chosenPlatform.starts_with("xcb")) {
        return {};
    }
    const std::string wayland = OptionOrVariable({}, "WAYLAND_DISPLAY");
    if (chosenPlatform.empty() && !wayland.empty()) {
        return {};
    }
    const std::string chosenDisplay = OptionOrVariable(display, "DISPLAY");
    if (chosenDisplay.empty()) {
        return {"corvatine: no display to open the window on (DISPLAY is not set)", nullptr};
    }
    std::shared_ptr<void> connection(xcb_connect(chosenDisplay.c_str(), nullptr), [](void* c) {
        xcb_disconnect(static_cast<xcb_connection_t*>(c));
    });
    if (xcb_connection_has_error(static_cast<xcb_connection_t*>(connection.get())) != 0) {
        return {"corvatine: cannot open display '" + chosenDisplay + "'", nullptr};
    }
    return {std::nullopt, connection};
}

std::string XDisplayIdentity(const std::string& display) {
    char* host = nullptr;
    int number = 0;
    if (display.empty() || xcb_parse_display(display.c_str(), &host, &number, nullptr) == 0) {
        return display;
    }
    std::string identity = host;
    std::free(host);
    if (identity == "unix") {
        identity.clear();
    }
    return identity + ":" + std::to_string(number);
}

} // namespace corvatine
