#include "qt/FormSeams.h"

#include "output/ScreenOutputs.h"
#include "platform/LocalTime.h"
#include "sensors/LiveSensors.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsLocation.h"
#include "shared/FormSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <future>
#include <memory>

namespace corvatine {

namespace {

/// The [SENSORS] show value of the settings; nothing when the file has no such key.
std::optional<std::string> ShownSensors(const ProfileFileText& settings) {
    // No value in the file can hold a line break, so only a missing key gives this default.
    constexpr std::string_view kMissing = "\n";
    std::string show = settings.String("SENSORS", "show", kMissing);
    if (show == kMissing) {
        return std::nullopt;
    }
    return show;
}

#ifdef CORVATINE_INSTALLED_BINDIR
bool RunsFromInstalledDirectory() {
    const QString installed =
        QFileInfo(QStringLiteral(CORVATINE_INSTALLED_BINDIR)).canonicalFilePath();
    return !installed.isEmpty() &&
           QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() == installed;
}
#endif

} // namespace

FormSeams DesktopSeams() {
    FormSeams seams;
#ifdef CORVATINE_INSTALLED_BINDIR
    const SettingsLocation settings = LocateSettingsOfThisProgram(CORVATINE_INSTALLED_BINDIR);
#else
    const SettingsLocation settings = LocateSettingsOfThisProgram({});
#endif
    if (settings.administratorsFileInOldPlace) {
        std::fprintf(stderr,
                     "corvatine: %s is read for now; administrator defaults have moved to "
                     "/etc/xdg/corvatine/settings.ini (a corvatine/settings.ini in a directory "
                     "of $XDG_CONFIG_DIRS)\n",
                     settings.readAtStart.string().c_str());
    }
    RemoveStaleSettingsTemporaries(settings, std::filesystem::file_time_type::clock::now());
    seams.sources.settingsFile = settings.readAtStart;
    seams.sources.settingsText =
        std::make_shared<const ProfileFileText>(ProfileFileText::Read(settings.readAtStart));
    seams.sources.savedSettingsFile = settings.writtenAtClose;
#ifdef CORVATINE_INSTALLED_BINDIR
    // The installed program's pictures are in its data directory, wherever it is started.
    if (RunsFromInstalledDirectory()) {
        seams.sources.defaultSettings = DefaultSettings(CORVATINE_INSTALLED_PICTURES);
    }
#endif
    // libsensors starts here, before any thread of ours: it sets the locale while it reads
    // its configuration, which the window's text shaping reads. Listing the readings starts
    // now on a thread of its own and is done while the window builds its controls; the
    // window takes the result when it opens the registry.
    auto opening = std::make_shared<std::future<std::unique_ptr<RegistryBackend>>>(
        std::async(std::launch::async, [settingsText = seams.sources.settingsText,
                                        started = std::make_shared<CurrentUserRegistryOpening>()] {
            return started->Open(ShownSensors(*settingsText));
        }));
    seams.sources.openRegistry = [opening] { return opening->get(); };
    seams.localTime = platform::LocalTimeNow;
    seams.screenDpi = [] { return QGuiApplication::primaryScreen()->logicalDotsPerInchY(); };
    seams.dialogs = std::make_shared<DesktopDialogs>();
    seams.notificationArea = std::make_shared<SystemTrayArea>();
    seams.sources.openFrameOutput = [settingsFile =
                                         seams.sources.settingsFile](const std::string& device) {
        return std::shared_ptr<FrameOutput>(OpenScreenOutput(device, settingsFile));
    };
    return seams;
}

} // namespace corvatine
