#include "sensors/SensorsCommandLine.h"

#include <charconv>

namespace corvatine {
namespace {

constexpr std::string_view kVersion = "corvatine-sensors " CORVATINE_VERSION "\n";

constexpr std::string_view kUsage =
    "Usage: corvatine-sensors [--json] [--settings FILE] [--root DIR]\n"
    "Prints every reading Corvatine can show on this machine: its screen name, key, label,\n"
    "current text, chip and source file. Choose and order the lines in settings.ini by keys\n"
    "or screen names, for example:\n"
    "  [SENSORS]\n"
    "  show=STIME,TCPU,nct6798/fan2,SCPUUTI\n"
    "--json           print an array of objects: name, key, label, text, value, flag, unit,\n"
    "                 chip, source\n"
    "--settings FILE  name the readings of FILE's [SENSORS] show line this machine lacks\n"
    "                 (default: the user's corvatine/settings.ini)\n"
    "--root DIR       read the machine tree DIR (its sys/class, sys/devices, proc and etc)\n"
    "                 instead of this machine's; needs root or user namespaces\n"
    "-h, --help       print this and exit\n"
    "-v, --version    print the version and exit\n";

SensorsCommandLine Refused(const std::string& problem) {
    SensorsCommandLine refused;
    refused.action = SensorsCommandLine::Action::Refuse;
    refused.text = "corvatine-sensors: " + problem +
                   "\nTry 'corvatine-sensors --help' for more information.\n";
    return refused;
}

/// The watching mode's arguments after --watch.
SensorsCommandLine ParseWatch(const std::vector<std::string_view>& arguments) {
    SensorsCommandLine request;
    request.action = SensorsCommandLine::Action::Watch;
    for (std::size_t i = 1; i < arguments.size(); i += 2) {
        if (i + 1 == arguments.size()) {
            return Refused(std::string(arguments[i]) + " needs a value");
        }
        const std::filesystem::path value(arguments[i + 1]);
        if (arguments[i] == "--proc") {
            request.procRoot = value;
        } else if (arguments[i] == "--config") {
            request.configFiles.push_back(value);
        } else if (arguments[i] == "--first-round") {
            int milliseconds = 0;
            const std::string_view text = arguments[i + 1];
            const auto [end, failure] =
                std::from_chars(text.data(), text.data() + text.size(), milliseconds);
            if (failure != std::errc() || end != text.data() + text.size() || milliseconds < 0) {
                return Refused("--first-round needs a number of milliseconds");
            }
            request.firstRound = std::chrono::milliseconds(milliseconds);
        } else {
            return Refused("unknown option " + std::string(arguments[i]) + " with --watch");
        }
    }
    return request;
}

} // namespace

SensorsCommandLine ParseSensorsCommandLine(const std::vector<std::string_view>& arguments) {
    if (!arguments.empty() && arguments.front() == "--watch") {
        return ParseWatch(arguments);
    }
    SensorsCommandLine request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--root" || argument == "--settings") {
            if (i + 1 == arguments.size()) {
                return Refused(std::string(argument) + " needs a value");
            }
            (argument == "--root" ? request.root : request.settings) =
                std::filesystem::path(arguments[++i]);
        } else if (argument == "--json") {
            request.json = true;
        } else if (argument == "--help" || argument == "-h") {
            request.action = SensorsCommandLine::Action::Help;
            request.text = kUsage;
            return request;
        } else if (argument == "--version" || argument == "-v") {
            request.action = SensorsCommandLine::Action::Version;
            request.text = kVersion;
            return request;
        } else {
            return Refused("unknown option " + std::string(argument));
        }
    }
    return request;
}

int SensorsCommandStatus(SensorsCommandLine::Action action) {
    return action == SensorsCommandLine::Action::Refuse ? 2 : 0;
}

} // namespace corvatine
