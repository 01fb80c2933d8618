#include "shared/FormSettings.h"

#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "settings/ProfileFile.h"

#include <exception>

namespace corvatine {

void SaveFormSettings(const SettingsLocation& location, const Settings& settings) {
    SaveSettings(location, settings);
}

void RemoveStaleSettingsTemporaries(const SettingsLocation& location,
                                    std::filesystem::file_time_type startedAt) {
    if (location.writtenAtClose.empty()) {
        return;
    }
    if (const auto target = platform::FileBehindLinks(location.writtenAtClose)) {
        platform::RemoveStaleTemporaries(*target, startedAt);
    }
}

void SaveThenRelease(const std::function<void()>& save, const std::function<void()>& release) {
    std::exception_ptr saveFailure;
    try {
        save();
    } catch (...) {
        saveFailure = std::current_exception();
    }
    release();
    if (saveFailure) {
        std::rethrow_exception(saveFailure);
    }
}

std::optional<UnreadSettings> CheckSettingsRead(const SettingsLocation& location,
                                                const std::string& path,
                                                const ProfileFileText& read) {
    if (read.state() != ProfileFileText::State::Refused &&
        read.state() != ProfileFileText::State::TooLarge) {
        return std::nullopt;
    }
    UnreadSettings unread;
    unread.keptUnwritten = location.writtenAtClose == location.readAtStart;
    unread.message = "Unable to read " + path;
    if (read.state() == ProfileFileText::State::TooLarge) {
        unread.message += ": it is larger than " +
                          std::to_string(platform::kMaxReadFileBytes / (1024 * 1024)) + " MiB";
    }
    if (unread.keptUnwritten) {
        unread.message += "; the settings of this run will not be saved";
    }
    return unread;
}

} // namespace corvatine
