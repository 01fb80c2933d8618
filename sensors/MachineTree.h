#pragma once

#include <filesystem>
#include <string>

namespace corvatine {

/// Shows libsensors, which reads /sys itself, the machine tree `root` (a copy of another
/// machine's sys/class and sys/devices) in place of this machine's: both are mounted over
/// /sys in a mount namespace of the calling thread and the threads it starts later. Needs
/// root, or unprivileged user namespaces (then only before any thread starts). Gives the
/// reason when it cannot.
bool ShowMachineTree(const std::filesystem::path& root, std::string& error);

} // namespace corvatine
