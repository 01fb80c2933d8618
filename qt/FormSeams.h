#pragma once

#include "output/FrameOutput.h"
#include "qt/ErrorBox.h"
#include "qt/NotificationArea.h"
#include "qt/QtDialogs.h"
#include "sensors/Registry.h"
#include "settings/Settings.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvatine {

/// Everything the window takes from the world outside it, so tests can stand in for it.
struct FormSeams {
    /// The current user's registry, where the sensor readings are published.
    std::function<std::unique_ptr<RegistryBackend>()> openRegistry;
    /// The settings file read at start, for the nine settings and for every section
    /// that is only read.
    std::filesystem::path settingsFile;
    /// settingsFile as read already; null: the window reads it.
    std::shared_ptr<const ProfileFileText> settingsText;
    /// Where the close writes the settings; none: settingsFile; an empty path: nowhere,
    /// and the close says so. The installed program's
    /// user writes their own file while an administrator's file gave the start values.
    std::optional<std::filesystem::path> savedSettingsFile;
    /// The values of the settings the file does not hold.
    Settings defaultSettings;
    /// The local time of day, for the clock.
    std::function<std::tm()> localTime;
    /// Dots per inch of the screen, for text sizes given in points.
    std::function<double()> screenDpi;
    std::shared_ptr<Dialogs> dialogs;
    /// Null: errors are shown in message boxes.
    std::shared_ptr<ErrorReporter> errors;
    std::shared_ptr<NotificationArea> notificationArea;
    /// Where frames of the screen go, for the output device the settings name (empty when
    /// they name none). Null, or a null result: nothing takes frames, and none is made.
    std::function<std::shared_ptr<FrameOutput>(const std::string& device)> openFrameOutput;
};

/// The seams of the real program on the user's desktop.
FormSeams DesktopSeams();

} // namespace corvatine
