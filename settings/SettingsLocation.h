#pragma once

#include <filesystem>
#include <vector>

#include "settings/Settings.h"

namespace corvatine {

/// Which settings.ini is read at start and which one the close writes.
struct SettingsLocation {
    /// The file read at start: the nine settings, and the sections the program only reads.
    std::filesystem::path readAtStart;
    /// The file the close writes. It differs from readAtStart only while the user of an
    /// installed program has no file of their own and an administrator's file gives the
    /// start values. Empty when the installed program knows no directory of the user's:
    /// then nothing is written.
    std::filesystem::path writtenAtClose;
    /// The administrator's file read at start lies beside the installed executable, where
    /// earlier versions looked for it, and not in the system's configuration directories.
    bool administratorsFileInOldPlace = false;

    bool operator==(const SettingsLocation&) const = default;
};

/// A copy of the program that runs from anywhere but `installedBinDirectory` keeps its
/// settings beside its executable. The installed one keeps them in
/// `userConfigDirectory`/corvatine/settings.ini and, until that file exists, takes its
/// start values from an administrator's file, which it never writes: the first
/// corvatine/settings.ini of `systemConfigDirectories`, or else one beside its executable,
/// the place earlier versions used. An empty `installedBinDirectory` means no installed
/// place is known; with an empty `userConfigDirectory` the installed program writes
/// nothing.
SettingsLocation
LocateSettings(const std::filesystem::path& executable,
               const std::filesystem::path& installedBinDirectory,
               const std::filesystem::path& userConfigDirectory,
               const std::vector<std::filesystem::path>& systemConfigDirectories = {});

/// The file the Windows installer puts beside the executable it installs.
inline constexpr const char* kInstalledMarkerName = "installed.txt";

/// Whether a Windows copy is an installed one: its installer left kInstalledMarkerName
/// beside the executable, or the executable lies below one of `programFilesFolders`
/// (matched without regard to ASCII case), where only administrators may write, so a copy
/// unpacked there could not keep its settings beside itself either.
bool IsInstalledWindowsCopy(const std::filesystem::path& executable,
                            const std::vector<std::filesystem::path>& programFilesFolders);

/// LocateSettings with the Windows places: an installed copy keeps its settings in
/// `appDataFolder`\Corvatine\settings.ini, reading the one beside its executable (an
/// administrator's, never written) until that file exists; any other copy keeps them beside
/// its executable, and so does every copy when `appDataFolder` is empty.
SettingsLocation LocateWindowsSettings(const std::filesystem::path& executable, bool installed,
                                       const std::filesystem::path& appDataFolder);

/// LocateSettings for the running program, its environment and the user's directory; on
/// Windows, LocateWindowsSettings with the system's Program Files and roaming application
/// data folders, where `installedBinDirectory` plays no part.
/// Throws std::system_error when the system cannot tell where the executable is.
SettingsLocation LocateSettingsOfThisProgram(const std::filesystem::path& installedBinDirectory);

/// Writes the nine settings to `location.writtenAtClose` in one replacement: its missing
/// directories are made first (readable by the user alone) and, when it does not exist
/// yet but the start values came from another file, it starts as a copy of that file, so
/// lines the program does not know carry over. Throws SettingsError, "Unable to write to
/// <path>", when refused, or when there is no file to write.
void SaveSettings(const SettingsLocation& location, const Settings& settings);

/// Writes `entries` to the same file by the same rules, in one replacement.
void StoreSettingsEntries(const SettingsLocation& location,
                          const std::vector<ProfileEntry>& entries);

} // namespace corvatine
