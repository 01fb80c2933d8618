#pragma once

#include "sensors/HardwareMonitor.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvatine {

class LibsensorsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A configuration file larger than 16 MiB, which is not read: the library is not started.
class SensorsConfigTooLarge : public LibsensorsError {
public:
    using LibsensorsError::LibsensorsError;
};

/// The configuration files libsensors reads, in its order, the later ones winning:
/// `etc`/sensors3.conf (or `etc`/sensors.conf when that is missing), the files of
/// `etc`/sensors.d whose names end in .conf and do not start with a dot, by name, and
/// `userFile` when it exists.
std::vector<std::filesystem::path> SensorsConfigFiles(const std::filesystem::path& etc,
                                                      const std::filesystem::path& userFile);

/// The user's own sensors configuration: `userConfigDirectory`/corvatine/sensors.conf.
std::filesystem::path UserSensorsConfig(const std::filesystem::path& userConfigDirectory);

/// Where an error libsensors finds in a configuration file is told, one line without its
/// line end: "/etc/sensors.d/board.conf, line 3: syntax error; the file is left out".
using ConfigProblems = std::function<void(const std::string&)>;

/// Whether the listing reads the features' own limits (a temperature's max and crit), which
/// are hardware reads: a process that must never hang in one leaves them to another.
enum class HardwareLimits { Read, Skipped };

/// The hardware monitors of /sys through libsensors, configured by `configFiles` read one
/// after the other as one text. Features the configuration ignores are left out, computes
/// are applied. A file with an error that stops libsensors is left out, the others
/// applying; of a line it reads past only that line is; each is named to `problems` with
/// the file's own line. A feature whose file is gone is looked for again (at most
/// every five seconds) under its chip's name and its own, wherever its chip is now.
/// libsensors keeps one state per process, so only one of these exists at a time. Throws
/// LibsensorsError when the library refuses (no sysfs, a file larger than 16 MiB, another
/// one still open).
std::shared_ptr<HardwareMonitor>
OpenLibsensors(const std::vector<std::filesystem::path>& configFiles,
               const ConfigProblems& problems = {}, HardwareLimits limits = HardwareLimits::Read);

} // namespace corvatine
