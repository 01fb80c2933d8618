#include "settings/SettingsLocation.h"

#include <cstdlib>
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

std::filesystem::path UserConfigDirectory(const EnvironmentLookup& environment) {
    const char* configHome = environment("XDG_CONFIG_HOME");
    if (configHome && std::filesystem::path(configHome).is_absolute())
        return configHome;
    const char* home = environment("HOME");
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".config";
    return {};
}

SettingsLocation LocateSettings(const std::filesystem::path& executable,
                                const std::filesystem::path& installedBinDirectory,
                                const std::filesystem::path& userConfigDirectory) {
    const std::filesystem::path besideExecutable = executable.parent_path() / kFileName;
    if (installedBinDirectory.empty() || userConfigDirectory.empty() ||
        !SameDirectory(executable.parent_path(), installedBinDirectory))
        return {besideExecutable, besideExecutable};
    const std::filesystem::path usersOwn = userConfigDirectory / "corvatine" / kFileName;
    if (!Exists(usersOwn) && Exists(besideExecutable))
        return {besideExecutable, usersOwn};
    return {usersOwn, usersOwn};
}

SettingsLocation LocateSettingsOfThisProgram(const std::filesystem::path& installedBinDirectory) {
    return LocateSettings(detail::ExecutablePath(), installedBinDirectory,
                          UserConfigDirectory([](const char* name) { return std::getenv(name); }));
}

void PrepareSettingsWrite(const SettingsLocation& location) {
    const std::filesystem::path& target = location.writtenAtClose;
    CreateMissingDirectories(target.parent_path(), target);
    if (location.readAtStart == target || Exists(target))
        return;
    const auto startValues = detail::ReadFileBytes(location.readAtStart);
    if (startValues && !detail::ReplaceFileAtomically(target, *startValues))
        RefuseWrite(target);
}

} // namespace corvatine
