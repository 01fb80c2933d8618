/*
 * Works out configuration directories from variables read through the caller's lookup, dropping
 * relative paths and falling back to the next source when no absolute one is left.
 */
#include "platform/KnownFolders.h"

#include <string_view>

namespace corvatine::platform {

std::filesystem::path UserConfigDirectory(const EnvironmentLookup& environment,
                                          const std::filesystem::path& passwordDatabaseHome) {
    const char* configHome = environment("XDG_CONFIG_HOME");
    if (configHome && std::filesystem::path(configHome).is_absolute())
        return configHome;
    const char* home = environment("HOME");
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".config";
    if (passwordDatabaseHome.is_absolute())
        return passwordDatabaseHome / ".config";
    return {};
}

std::vector<std::filesystem::path> SystemConfigDirectories(const EnvironmentLookup& environment) {
    std::vector<std::filesystem::path> directories;
    std::string_view list = environment("XDG_CONFIG_DIRS") ? environment("XDG_CONFIG_DIRS") : "";
    // Takes one colon-separated entry per pass: "/a::b:/c" yields "/a", "", "b" and "/c", of which
    // "/a" and "/c" are kept, in that order.
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::filesystem::path directory(list.substr(0, colon));
        if (directory.is_absolute())
            directories.push_back(directory);
        // The last entry has no colon after it, so the whole rest is removed, which ends the loop.
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    if (directories.empty())
        directories.emplace_back("/etc/xdg");
    return directories;
}

} // namespace corvatine::platform
