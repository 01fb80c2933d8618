/*
 * Turns whatever a handler throws into text, and prints messages in the error box's wording.
 */
#include "shared/ErrorText.h"

#include <cstdio>
#include <exception>

namespace corvatine {

std::optional<std::string> ErrorOf(const std::function<void()>& handler) {
    try {
        handler();
        return std::nullopt;
    } catch (const std::exception& error) {
        // An empty what() still counts as an error: the result holds an empty string.
        return std::string(error.what());
    } catch (...) {
        return std::string("Unknown error");
    }
}

void ReportToStandardError(const std::string& message) {
    std::fprintf(stderr, "corvatine: %s\n", ErrorBoxText(message).c_str());
}

} // namespace corvatine
