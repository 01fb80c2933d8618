#pragma once

#include "settings/Settings.h"
#include "settings/SettingsLocation.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvatine {

/// The close's write of the window's choices: the nine keys in one replacement of the file,
/// its directory made first, a new file started from the file the start values came from.
/// Throws SettingsError.
void SaveFormSettings(const SettingsLocation& location, const Settings& settings);

/// Removes at start the temporary files a close killed half-way left beside the settings
/// file the close writes: those of the user's own, written before this program started at
/// `startedAt`.
void RemoveStaleSettingsTemporaries(const SettingsLocation& location,
                                    std::filesystem::file_time_type startedAt);

/// The close's order: `save`, then `release` of what the run held whether or not the save
/// succeeded, then the save's error, if any, passed on.
void SaveThenRelease(const std::function<void()>& save, const std::function<void()>& release);

/// A settings file that exists but cannot be read at start: its values are unknown.
struct UnreadSettings {
    /// It is the file the close would write, so the close leaves it alone: writing the nine
    /// keys over it would lose the rest. (An administrator's file that gave the start values
    /// is never written anyway; the user's own file is still made at close.)
    bool keptUnwritten = false;
    /// What the error box says, naming the file by `path` as given.
    std::string message;
};

/// The start's check of the file the settings were read from (location.readAtStart, read
/// as `read`), named `path` in the message; nothing when it could be read or does not exist.
std::optional<UnreadSettings> CheckSettingsRead(const SettingsLocation& location,
                                                const std::string& path,
                                                const ProfileFileText& read);

} // namespace corvatine
