#include "sensors/Registry.h"

#ifdef _WIN32
#include "sensors/WindowsRegistry.h"
#else
#include "sensors/HiveFile.h"
#include "sensors/LiveSensors.h"

#include <filesystem>
#endif

namespace corvatine {

std::unique_ptr<RegistryBackend>
MakeCurrentUserRegistry([[maybe_unused]] const std::optional<std::vector<std::string>>& liveChoice) {
#ifdef _WIN32
    return std::make_unique<WindowsRegistry>();
#else
    // A publisher's hive file wins, so a user's own feed keeps working as it did.
    const std::filesystem::path hive = DefaultHivePath();
    std::error_code error;
    if (!hive.empty() && std::filesystem::exists(hive, error)) {
        return std::make_unique<HiveFileRegistry>(hive);
    }
    return std::make_unique<LiveSensorRegistry>("/", liveChoice);
#endif
}

} // namespace corvatine
