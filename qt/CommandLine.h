#pragma once

#include <string>
#include <vector>

namespace corvatine {

/// What the command line asks of the program.
struct CommandLineRequest {
    enum class Action {
        Run,          ///< open the window
        PrintHelp,    ///< print `text` on standard output, exit 0
        PrintVersion, ///< print `text` on standard output, exit 0
        Refuse,       ///< print `text` on standard error, exit 2
    };
    Action action = Action::Run;
    std::string text;
    /// The display named by Qt's -display option; empty: $DISPLAY.
    std::string display;
    /// The platform named by Qt's -platform option; empty: $QT_QPA_PLATFORM or Qt's default.
    std::string platform;
};

/// Reads the arguments after the program's name. Qt's own options (-platform, -display,
/// -style, -session...) are let through for QApplication; anything else is refused with
/// a message that names it.
CommandLineRequest ParseCommandLine(const std::vector<std::string>& arguments,
                                    const std::string& version);

/// The exit status for a request that does not run the program.
int ExitStatus(CommandLineRequest::Action action);

} // namespace corvatine
