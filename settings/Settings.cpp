#include "settings/Settings.h"

#include <string>
#include <string_view>
#include <vector>

#include "settings/ProfileInt.h"

namespace corvatine {
namespace {

constexpr std::string_view kGraphSection = "GRAPH";
constexpr std::string_view kFontSection = "FONT";
constexpr std::string_view kBoldStyle = "fsBold";

// Absent keys and text that is no integer both give the default, as in TIniFile.ReadInteger.
std::int32_t ReadInteger(const ProfileFileText& file, std::string_view section,
                         std::string_view key, std::int32_t defaultValue) {
    return ProfileStrToInt(file.String(section, key, ""), defaultValue);
}

bool ReadBool(const ProfileFileText& file, std::string_view section, std::string_view key,
              bool defaultValue) {
    return ReadInteger(file, section, key, defaultValue ? 1 : 0) != 0;
}

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::string_view BoolText(bool value) { return value ? "1" : "0"; }

} // namespace

Settings DefaultSettings(const std::filesystem::path& picturesDirectory) {
    Settings defaults;
    if (!picturesDirectory.empty()) {
        defaults.logo1 = (picturesDirectory / defaults.logo1).string();
        defaults.logo2 = (picturesDirectory / defaults.logo2).string();
    }
    return defaults;
}

Settings LoadSettings(const std::filesystem::path& iniFile, const Settings& defaults) {
    return LoadSettings(ProfileFileText::Read(iniFile), defaults);
}

Settings LoadSettings(const ProfileFileText& iniFile, const Settings& defaults) {
    Settings settings;
    settings.logo1 = iniFile.String(kGraphSection, "logo1", defaults.logo1);
    settings.logo2 = iniFile.String(kGraphSection, "logo2", defaults.logo2);
    settings.graphMode = ReadBool(iniFile, kGraphSection, "mode", defaults.graphMode != 0) ? 1 : 0;
    settings.textX = LowByte(ReadInteger(iniFile, kGraphSection, "XPosition", defaults.textX));
    settings.textY = LowByte(ReadInteger(iniFile, kGraphSection, "YPosition", defaults.textY));
    settings.fontName = iniFile.String(kFontSection, "font", defaults.fontName);
    // Only a style that is present but empty clears Bold.
    settings.bold = !iniFile.String(kFontSection, "style", kBoldStyle).empty();
    settings.textColor = static_cast<std::uint32_t>(
        ReadInteger(iniFile, kFontSection, "color", static_cast<std::int32_t>(defaults.textColor)));
    settings.fullString = ReadBool(iniFile, kFontSection, "FullStr", defaults.fullString);
    return settings;
}

void SaveSettings(const std::filesystem::path& iniFile, const Settings& settings,
                  const std::filesystem::path& startFrom) {
    const std::string textX = std::to_string(settings.textX);
    const std::string textY = std::to_string(settings.textY);
    // The colour is stored as the signed 32-bit number of its bit pattern.
    const std::string color = std::to_string(static_cast<std::int32_t>(settings.textColor));
    std::vector<ProfileEntry> entries;
    // A line break would end the INI line early, so such a value (a picture's file name may
    // hold one) cannot be stored: it serves for this run only and the file keeps the value
    // it had, rather than every close failing and the window never closing.
    const auto addStringIfStorable = [&entries](std::string_view section, std::string_view key,
                                                std::string_view value) {
        if (value.find_first_of("\r\n") == std::string_view::npos)
            entries.push_back({section, key, value});
    };
    addStringIfStorable(kGraphSection, "logo1", settings.logo1);
    addStringIfStorable(kGraphSection, "logo2", settings.logo2);
    entries.push_back({kGraphSection, "mode", BoolText(settings.graphMode != 0)});
    entries.push_back({kGraphSection, "XPosition", textX});
    entries.push_back({kGraphSection, "YPosition", textY});
    addStringIfStorable(kFontSection, "font", settings.fontName);
    entries.push_back({kFontSection, "style", settings.bold ? kBoldStyle : ""});
    entries.push_back({kFontSection, "color", color});
    entries.push_back({kFontSection, "FullStr", BoolText(settings.fullString)});
    StoreProfileStrings(iniFile, entries, startFrom);
}

} // namespace corvatine
