#include "sensors/Registry.h"

#ifdef _WIN32
#include "sensors/WindowsRegistry.h"
#else
#include "sensors/HiveFile.h"
#endif

namespace corvatine {

std::unique_ptr<RegistryBackend> MakeCurrentUserRegistry() {
#ifdef _WIN32
    return std::make_unique<WindowsRegistry>();
#else
    return std::make_unique<HiveFileRegistry>(DefaultHivePath());
#endif
}

} // namespace corvatine
