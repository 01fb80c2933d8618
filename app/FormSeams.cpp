#include "app/FormSeams.h"

#include "settings/SettingsLocation.h"

#include <QGuiApplication>
#include <QScreen>

#include <chrono>

namespace corvatine {

namespace {

std::tm LocalTimeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

} // namespace

FormSeams DesktopSeams() {
    FormSeams seams;
    seams.openRegistry = [] { return MakeCurrentUserRegistry(); };
#ifdef CORVATINE_INSTALLED_BINDIR
    const SettingsLocation settings = LocateSettingsOfThisProgram(CORVATINE_INSTALLED_BINDIR);
#else
    const SettingsLocation settings = LocateSettingsOfThisProgram({});
#endif
    seams.settingsFile = settings.readAtStart;
    seams.savedSettingsFile = settings.writtenAtClose;
    seams.localTime = LocalTimeNow;
    seams.screenDpi = [] { return QGuiApplication::primaryScreen()->logicalDotsPerInchY(); };
    seams.dialogs = std::make_shared<DesktopDialogs>();
    seams.notificationArea = std::make_shared<SystemTrayArea>();
    seams.openFrameOutput = [](const std::string& device) {
        return std::shared_ptr<FrameOutput>(OpenFrameOutput(device));
    };
    return seams;
}

} // namespace corvatine
