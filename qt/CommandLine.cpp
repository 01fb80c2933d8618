/*
 * Turns the arguments into a request that the caller carries out: nothing is printed and the
 * program is not ended here. The arguments are read from left to right, and the first one that
 * asks for help or the version, or cannot be accepted, settles the result. Qt's options are only
 * checked for form and stepped over, except that the display and platform names are also kept. An
 * empty argument list gives the default request, Run.
 */
#include "qt/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace corvatine {
namespace {

constexpr std::string_view kHelp =
    "Usage: corvatine [OPTION]...\n"
    "Show hardware-sensor readings on a simulated 176 x 132 screen.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n"
    "\n"
    "Qt's standard options (-display, -platform, -style, -session...) are accepted too.\n"
    "A second start on the same display brings the running window back.\n"
    "Settings: $XDG_CONFIG_HOME/corvatine/settings.ini; readings: the machine's own\n"
    "sensors, or $XDG_CONFIG_HOME/corvatine/HKEY_CURRENT_USER.reg. See corvatine(1).\n";

constexpr std::string_view kHint = "Try 'corvatine --help' for more information.\n";

// QApplication reads these itself and takes them out of argv.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title"};
// These stand alone. An option that takes a value must not be listed here, or its value would be
// read as the next argument and refused.
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "nograb", "dograb", "sync",
                                                      "widgetcount"};

// Compares whole names, case included, so neither "platform=xcb" nor "Platform" matches
// "platform".
template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

CommandLineRequest Refused(std::string message) {
    return {CommandLineRequest::Action::Refuse,
            "corvatine: " + message + "\n" + std::string(kHint),
            {},
            {}};
}

} // namespace

CommandLineRequest ParseCommandLine(const std::vector<std::string>& arguments,
                                    const std::string& version) {
    // For "-platform xcb --reverse" the first pass takes "platform" and its value "xcb", the next
    // accepts the flag, and the result is Run with platform "xcb".
    CommandLineRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Order matters: "--help --bogus" prints the help, while "--bogus --help" is refused.
        if (argument == "-h" || argument == "--help") {
            return {CommandLineRequest::Action::PrintHelp, std::string(kHelp), {}, {}};
        }
        if (argument == "-v" || argument == "--version") {
            return {
                CommandLineRequest::Action::PrintVersion, "corvatine " + version + "\n", {}, {}};
        }
        // A lone "-" is too short to be an option and is refused here, as is an empty argument.
        if (argument.size() < 2 || argument[0] != '-') {
            return Refused("unexpected argument '" + argument + "'");
        }
        // Qt takes its options with one dash or two, a value as the next argument.
        std::string_view name(argument);
        // At most two dashes go, so "--" leaves an empty name, which is in neither list and is
        // refused as unrecognized.
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        if (Contains(kQtFlags, name)) {
            continue;
        }
        if (!Contains(kQtOptionsWithValue, name)) {
            return Refused("unrecognized option '" + argument + "'");
        }
        if (i + 1 == arguments.size()) {
            return Refused("option '" + argument + "' needs a value");
        }
        // Moves past the value so that the loop does not read it as an option: in "-title --help"
        // the title is "--help". The check above keeps the index within the list.
        const std::string& value = arguments[++i];
        // When an option is repeated, the last value stays.
        if (name == "display") {
            request.display = value;
        } else if (name == "platform") {
            request.platform = value;
        }
    }
    return request;
}

// Run gives 0 as well, so a status of 0 does not tell whether the window is to be opened; the
// action does.
int ExitStatus(CommandLineRequest::Action action) {
    return action == CommandLineRequest::Action::Refuse ? 2 : 0;
}

} // namespace corvatine
