#include "settings/SettingsLocation.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/KnownFolders.h"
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

bool SameAsciiCaseless(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto lower = [](auto c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return std::ranges::equal(a.native(), b.native(),
                              [&lower](auto x, auto y) { return lower(x) == lower(y); });
}

// Whether `inner` is `outer` or lies below it, element by element, so that
// "C:\Program Files Portable" is not taken for a folder inside "C:\Program Files".
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const std::filesystem::path normalInner = inner.lexically_normal();
    std::filesystem::path normalOuter = outer.lexically_normal();
    if (!normalOuter.has_filename())
        normalOuter = normalOuter.parent_path();
    auto at = normalInner.begin();
    for (const std::filesystem::path& element : normalOuter) {
        if (at == normalInner.end() || !SameAsciiCaseless(*at, element))
            return false;
        ++at;
    }
    return true;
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

bool IsInstalledWindowsCopy(const std::filesystem::path& executable,
                            const std::vector<std::filesystem::path>& programFilesFolders) {
    const std::filesystem::path directory = executable.parent_path();
    return Exists(directory / kInstalledMarkerName) ||
           std::ranges::any_of(programFilesFolders, [&directory](const auto& folder) {
               return !folder.empty() && IsWithin(directory, folder);
           });
}

SettingsLocation LocateWindowsSettings(const std::filesystem::path& executable, bool installed,
                                       const std::filesystem::path& appDataFolder) {
    const std::filesystem::path besideExecutable = executable.parent_path() / kFileName;
    if (!installed || appDataFolder.empty())
        return {besideExecutable, besideExecutable};
    const std::filesystem::path usersOwn = appDataFolder / "Corvatine" / kFileName;
    if (!Exists(usersOwn) && Exists(besideExecutable))
        return {besideExecutable, usersOwn};
    return {usersOwn, usersOwn};
}

SettingsLocation
LocateSettingsOfThisProgram([[maybe_unused]] const std::filesystem::path& installedBinDirectory) {
    const std::filesystem::path executable = platform::ExecutablePath();
#ifdef _WIN32
    return LocateWindowsSettings(
        executable, IsInstalledWindowsCopy(executable, platform::ProgramFilesFolders()),
        platform::RoamingAppDataFolder());
#else
    const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
    // The password database only when the environment names no home: asking it loads the
    // system's name services at every start, for an answer HOME already gives.
    std::filesystem::path userConfig = platform::UserConfigDirectory(environment);
    if (userConfig.empty())
        userConfig = platform::UserConfigDirectory(environment, platform::PasswordDatabaseHome());
    return LocateSettings(executable, installedBinDirectory, userConfig,
                          platform::SystemConfigDirectories(environment));
#endif
}

namespace {

/// The file `location` writes, its missing directories made; the file it starts from.
std::pair<std::filesystem::path, std::filesystem::path>
PrepareWrite(const SettingsLocation& location) {
    const std::filesystem::path& target = location.writtenAtClose;
    if (target.empty())
        throw SettingsError("Unable to write the settings: there is no home directory");
    CreateMissingDirectories(target.parent_path(), target);
    return {target,
            location.readAtStart == target ? std::filesystem::path() : location.readAtStart};
}

} // namespace

void SaveSettings(const SettingsLocation& location, const Settings& settings) {
    const auto [target, startFrom] = PrepareWrite(location);
    SaveSettings(target, settings, startFrom);
}

void StoreSettingsEntries(const SettingsLocation& location,
                          const std::vector<ProfileEntry>& entries) {
    const auto [target, startFrom] = PrepareWrite(location);
    StoreProfileStrings(target, entries, startFrom);
}

} // namespace corvatine
