#include "sensors/Registry.h"

#ifdef _WIN32
#include "sensors/WindowsSensorKey.h"
#else
#include "sensors/HiveFile.h"
#include "sensors/LiveSensors.h"

#include <cstdio>
#include <filesystem>
#include <utility>
#endif

namespace corvatine {

std::unique_ptr<RegistryBackend>
MakeCurrentUserRegistry([[maybe_unused]] const std::optional<std::string>& liveShow) {
#ifdef _WIN32
    return std::make_unique<WindowsSensorKey>(WindowsSourceSettings{});
#else
    // A publisher's hive file wins, so a user's own feed keeps working as it did. Only a
    // regular file counts: a pipe or a device there is no feed, and opening it could block.
    const std::filesystem::path hive = DefaultHivePath();
    std::error_code error;
    if (!hive.empty() && std::filesystem::is_regular_file(hive, error)) {
        return std::make_unique<HiveFileRegistry>(hive);
    }
    std::optional<std::vector<std::string>> shown;
    if (liveShow) {
        shown = ParseSensorChoice(*liveShow);
    }
    // Plain stdio: a C++ stream would set up the whole standard locale at start, a few
    // hundred kilobytes of library code kept resident, for a warning that is rarely given.
    return OpenLiveSensorRegistry(std::move(shown), [](const std::string& line) {
        std::fputs(line.c_str(), stderr);
    });
#endif
}

} // namespace corvatine
