#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "settings/ProfileFile.h" // SettingsError, thrown by SaveSettings

namespace corvatine {

/// The user's choices kept in settings.ini. The initialisers are the values used
/// when the file, or one of its keys, is missing.
struct Settings {
    std::string logo1 = "back1.jpg"; ///< background picture when sensor names exist
    std::string logo2 = "back2.jpg"; ///< background picture when there are none
    std::uint8_t graphMode = 1;      ///< 1: graph mode, 0: text mode
    std::uint8_t textX = 0;
    std::uint8_t textY = 0;
    std::string fontName = "Courier";
    bool bold = true;
    std::uint32_t textColor = 65280; ///< 0x00BBGGRR
    bool fullString = true;          ///< lines keep the sensor identifier

    bool operator==(const Settings&) const = default;
};

/// The start values. A copy of the program that is installed opens its start pictures
/// from `picturesDirectory`, whatever directory it is started in; empty: the pictures'
/// names are relative, opened against the current directory.
Settings DefaultSettings(const std::filesystem::path& picturesDirectory);

/// Reads the nine keys of [GRAPH] and [FONT]; every key that is missing or unusable
/// keeps its value in `defaults`. Never fails.
Settings LoadSettings(const std::filesystem::path& iniFile, const Settings& defaults = {});
/// LoadSettings from a file read already.
Settings LoadSettings(const ProfileFileText& iniFile, const Settings& defaults = {});

/// Writes the nine keys, in the order LoadSettings reads them, in one replacement of the
/// file, so a close that is cut short leaves all of them or none. A string that holds a
/// line break is not written, and its key keeps what the file held. A refused write
/// throws SettingsError and leaves the file as it was. A file that does not exist yet
/// starts as a copy of `startFrom`, when given (see StoreProfileStrings).
void SaveSettings(const std::filesystem::path& iniFile, const Settings& settings,
                  const std::filesystem::path& startFrom = {});

} // namespace corvatine
