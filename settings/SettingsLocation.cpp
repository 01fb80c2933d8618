#include "settings/SettingsLocation.h"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "settings/PlatformFiles.h"
#include "settings/ProfileFile.h"

namespace corvatine {
namespace {

constexpr const char* kFileName = "settings.ini";

bool SameDirectory(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code errorA;
    std::error_code errorB;
    const auto canonicalA = std::filesystem::weakly_canonical(a, errorA);
    const auto canonicalB = std::filesystem::weakly_canonical(b, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

bool Exists(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::exists(file, ignored);
}

[[noreturn]] void RefuseWrite(const std::filesystem::path& file) {
    throw SettingsError("Unable to write to " + file.string());
}

// The XDG rules ask for 0700 on each directory made for the user's configuration.
void CreateMissingDirectories(const std::filesystem::path& directory,
                              const std::filesystem::path& file) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = directory; !at.empty() && !Exists(at); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code error;
        std::filesystem::create_directory(*it, error);
        if (error)
            RefuseWrite(file);
        std::filesystem::permissions(*it, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
}

} // namespace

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
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::filesystem::path directory(list.substr(0, colon));
        if (directory.is_absolute())
            directories.push_back(directory);
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    if (directories.empty())
        directories.emplace_back("/etc/xdg");
    return directories;
}

SettingsLocation LocateSettings(const std::filesystem::path& executable,
                                const std::filesystem::path& installedBinDirectory,
                                const std::filesystem::path& userConfigDirectory,
                                const std::vector<std::filesystem::path>& systemConfigDirectories) {
    const std::filesystem::path besideExecutable = executable.parent_path() / kFileName;
    if (installedBinDirectory.empty() ||
        !SameDirectory(executable.parent_path(), installedBinDirectory))
        return {besideExecutable, besideExecutable};
    const std::filesystem::path usersOwn = userConfigDirectory.empty()
                                               ? std::filesystem::path()
                                               : userConfigDirectory / "corvatine" / kFileName;
    if (!usersOwn.empty() && Exists(usersOwn))
        return {usersOwn, usersOwn};
    for (const std::filesystem::path& directory : systemConfigDirectories) {
        const std::filesystem::path administrators = directory / "corvatine" / kFileName;
        if (Exists(administrators))
            return {administrators, usersOwn};
    }
    if (Exists(besideExecutable))
        return {besideExecutable, usersOwn, true};
    return {usersOwn, usersOwn};
}

SettingsLocation LocateSettingsOfThisProgram(const std::filesystem::path& installedBinDirectory) {
    const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
    return LocateSettings(detail::ExecutablePath(), installedBinDirectory,
                          UserConfigDirectory(environment, detail::PasswordDatabaseHome()),
                          SystemConfigDirectories(environment));
}

void SaveSettings(const SettingsLocation& location, const Settings& settings) {
    const std::filesystem::path& target = location.writtenAtClose;
    if (target.empty())
        throw SettingsError("Unable to write the settings: there is no home directory");
    CreateMissingDirectories(target.parent_path(), target);
    SaveSettings(target, settings,
                 location.readAtStart == target ? std::filesystem::path() : location.readAtStart);
}

} // namespace corvatine
