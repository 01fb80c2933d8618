#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatine {

/// What corvatine-sensors is asked to do.
struct SensorsCommandLine {
    /// Watch: the readings taken for another process (ServeReadings), its first argument
    /// --watch, then --proc DIR, --config FILE (each configuration file in its order) and
    /// --first-round MS.
    enum class Action { List, Help, Version, Refuse, Watch };
    Action action = Action::List;
    bool json = false;
    std::optional<std::filesystem::path> root;
    std::optional<std::filesystem::path> settings;
    /// For Help and Version the text to print; for Refuse the message for standard error.
    std::string text;
    /// For Watch: where /proc is, the sensors configuration, and how long the first round
    /// waits, so that CPU use has a share to show (--first-round MS).
    std::filesystem::path procRoot = "/";
    std::vector<std::filesystem::path> configFiles;
    std::chrono::milliseconds firstRound{0};
};

/// The command line after the program's name, as its neighbours read theirs: an unknown
/// option or a missing value is refused with a hint.
SensorsCommandLine ParseSensorsCommandLine(const std::vector<std::string_view>& arguments);

/// The exit status of a request that ends without listing: 0, or 2 for a refusal.
int SensorsCommandStatus(SensorsCommandLine::Action action);

} // namespace corvatine
