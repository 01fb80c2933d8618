#pragma once

#include <filesystem>
#include <functional>
#include <vector>

// Where the system keeps the running program and the user's and its own configuration.
namespace corvatine::platform {

/// Looks an environment variable up: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

/// The user's configuration directory by the XDG base directory rules: $XDG_CONFIG_HOME
/// when it is an absolute path, otherwise $HOME/.config; without a usable $HOME (a
/// service, `env -i`), `passwordDatabaseHome`/.config; empty when none is usable.
std::filesystem::path UserConfigDirectory(const EnvironmentLookup& environment,
                                          const std::filesystem::path& passwordDatabaseHome = {});

/// The system's configuration directories, most important first: the absolute paths of
/// $XDG_CONFIG_DIRS, or /etc/xdg when it names none.
std::vector<std::filesystem::path> SystemConfigDirectories(const EnvironmentLookup& environment);

/// The full path of the running program's executable file.
/// Throws std::system_error when the system cannot tell.
std::filesystem::path ExecutablePath();

#ifdef _WIN32
/// The system's Program Files folders (the 64-bit one and the x86 one); a folder the system
/// does not report is left out.
std::vector<std::filesystem::path> ProgramFilesFolders();

/// The user's roaming application data folder (%APPDATA%); empty when the system reports none.
std::filesystem::path RoamingAppDataFolder();
#else
/// The home directory the password database gives the current user; empty when it gives
/// none.
std::filesystem::path PasswordDatabaseHome();
#endif

} // namespace corvatine::platform
