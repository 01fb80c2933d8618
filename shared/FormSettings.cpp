#include "shared/FormSettings.h"

#include "settings/ProfileFile.h"

namespace corvatine {

void SaveFormSettings(const SettingsLocation& location, const Settings& settings) {
    SaveSettings(location, settings);
}

std::optional<UnreadSettings> CheckSettingsRead(const SettingsLocation& location,
                                                const std::string& path) {
    if (!ProfileFileRefusesReading(location.readAtStart)) {
        return std::nullopt;
    }
    UnreadSettings unread;
    unread.keptUnwritten = location.writtenAtClose == location.readAtStart;
    unread.message = "Unable to read " + path;
    if (unread.keptUnwritten) {
        unread.message += "; the settings of this run will not be saved";
    }
    return unread;
}

} // namespace corvatine
