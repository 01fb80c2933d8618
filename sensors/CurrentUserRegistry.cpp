#include "sensors/Registry.h"

#include "sensors/HardwareMonitor.h"

#ifdef _WIN32
#include "sensors/WindowsSensorKey.h"
#else
#include "sensors/HiveFile.h"
#include "sensors/LiveSensors.h"
#include "sensors/ReadingProcess.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include <unistd.h>
#endif

namespace corvatine {

#ifndef _WIN32
namespace {

// Plain stdio: a C++ stream would set up the whole standard locale at start, a few hundred
// kilobytes of library code kept resident, for a warning that is rarely given.
void PrintWarning(const std::string& line) { std::fputs(line.c_str(), stderr); }

} // namespace
#endif

CurrentUserRegistryOpening::CurrentUserRegistryOpening() {
#ifndef _WIN32
    // A publisher's hive file wins, so a user's own feed keeps working as it did. Only a
    // regular file counts: a pipe or a device there is no feed, and opening it could block.
    const std::filesystem::path hive = DefaultHivePath();
    std::error_code error;
    fromHiveFile_ = !hive.empty() && std::filesystem::is_regular_file(hive, error);
    if (!fromHiveFile_) {
        // The hardware's limits are read by the reading process, where it is at hand: a
        // read of them may hang too.
        const bool apart = ::access(ReadingProgramBesideThis().c_str(), X_OK) == 0;
        monitor_ = OpenSystemHardwareMonitors(
            PrintWarning, startNotices_, apart ? HardwareLimits::Skipped : HardwareLimits::Read);
    }
#endif
}

std::unique_ptr<RegistryBackend>
CurrentUserRegistryOpening::Open([[maybe_unused]] const std::optional<std::string>& liveShow) {
#ifdef _WIN32
    return std::make_unique<WindowsSensorKey>(WindowsSourceSettings{});
#else
    if (fromHiveFile_) {
        return std::make_unique<HiveFileRegistry>(DefaultHivePath());
    }
    std::optional<std::vector<std::string>> shown;
    if (liveShow) {
        shown = ParseSensorChoice(*liveShow);
    }
    // The hardware is read by the corvatine-sensors installed beside this program, in a
    // process of its own that a read the kernel cannot interrupt holds alone.
    return OpenLiveSensorRegistry(std::move(shown), PrintWarning, std::move(monitor_),
                                  std::move(startNotices_), ReadingProgramBesideThis());
#endif
}

std::unique_ptr<RegistryBackend>
MakeCurrentUserRegistry(const std::optional<std::string>& liveShow) {
    return CurrentUserRegistryOpening().Open(liveShow);
}

} // namespace corvatine
