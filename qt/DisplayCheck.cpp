/*
 * Finds a Qt platform that can open a window by trying each candidate in turn: its plugin must be
 * installed, and for X or Wayland a display server must then accept a connection. CheckDisplay
 * stops at the first candidate that passes and drops the problems gathered before it; only when
 * none passes are they joined into one line. Values from the command line win over environment
 * variables. A successful X attempt hands its open connection to the caller, while the Wayland
 * probe closes its own. XDisplayIdentity stands apart from this and only normalises names.
 */
#include "qt/DisplayCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvatine {
namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers need only
// test for empty.
std::string OptionOrVariable(const std::string& option, const char* variable) {
    if (!option.empty()) {
        return option;
    }
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

/// What one platform needs before Qt may start on it: one line naming the problem, or
/// nothing.
struct Attempt {
    // Empty means the platform can be used, so the value-initialised Attempt that `return {}`
    // gives is a success.
    std::optional<std::string> problem;
    // Filled only by a successful TryX. The pointer is to void, but the deleter stored with it
    // still disconnects.
    std::shared_ptr<void> connection;
};

/// The folders Qt looks in for a platform plugin, in its order.
QStringList PluginFolders() {
    QStringList folders;
    const QString variable = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const QString& folder : variable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        folders.append(folder);
    }
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return folders;
}

/// Whether a plugin for `platform` is installed: first its usual file, which costs one
/// look at the disk at every start, then the keys every plugin file names.
bool PluginInstalled(const std::string& platform) {
    static const std::map<std::string, QString> usualFiles{
        {"xcb", QStringLiteral("libqxcb.so")},
        {"wayland", QStringLiteral("libqwayland-generic.so")},
        {"wayland-egl", QStringLiteral("libqwayland-egl.so")},
        {"offscreen", QStringLiteral("libqoffscreen.so")},
        {"minimal", QStringLiteral("libqminimal.so")}};
    const QStringList folders = PluginFolders();
    if (const auto usual = usualFiles.find(platform); usual != usualFiles.end()) {
        for (const QString& folder : folders) {
            if (QFileInfo(QDir(folder).filePath(usual->second)).isFile()) {
                return true;
            }
        }
    }
    // A missing usual file settles nothing: the search goes on to the plugins' keys, which also
    // covers platforms absent from the table.
    const QString key = QString::fromStdString(platform);
    for (const QString& folder : folders) {
        for (const QFileInfo& file :
             QDir(folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files)) {
            // The metadata is read from the file without loading the library, so no plugin code
            // runs here.
            const QJsonArray keys = QPluginLoader(file.filePath())
                                        .metaData()
                                        .value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const auto& named : keys) {
                if (named.toString().compare(key, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

Attempt TryX(const std::string& display) {
    const std::string chosenDisplay = OptionOrVariable(display, "DISPLAY");
    if (chosenDisplay.empty()) {
        return {"no display to open the window on (DISPLAY is not set)", nullptr};
    }
    // xcb_connect returns an object even when it fails, and that too must be released with
    // xcb_disconnect, so the deleter is attached before the error check.
    std::shared_ptr<void> connection(xcb_connect(chosenDisplay.c_str(), nullptr), [](void* c) {
        xcb_disconnect(static_cast<xcb_connection_t*>(c));
    });
    if (xcb_connection_has_error(static_cast<xcb_connection_t*>(connection.get())) != 0) {
        return {"cannot open display '" + chosenDisplay + "'", nullptr};
    }
    return {std::nullopt, connection};
}

/// A compositor listens where the Wayland client library looks: WAYLAND_DISPLAY (by
/// default "wayland-0") in XDG_RUNTIME_DIR, unless it is a path of its own.
Attempt TryWayland() {
    if (std::getenv("WAYLAND_SOCKET") != nullptr) {
        return {}; // a connection handed down by the compositor that started us
    }
    const std::string name = OptionOrVariable({}, "WAYLAND_DISPLAY");
    const std::string shown = name.empty() ? "wayland-0" : name;
    std::string path = shown;
    // With WAYLAND_DISPLAY unset and XDG_RUNTIME_DIR at /run/user/1000, the path becomes
    // /run/user/1000/wayland-0; a name starting with a slash needs no runtime directory.
    if (!shown.starts_with('/')) {
        const std::string runtime = OptionOrVariable({}, "XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return {"cannot open Wayland display '" + shown + "' (XDG_RUNTIME_DIR is not set)",
                    nullptr};
        }
        path = runtime + "/" + shown;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool connected = false;
    // The address was zeroed above, and the strict comparison leaves at least one zero after the
    // path: of the 108 bytes Linux has, 107 can be used. A longer path is not tried and counts as
    // not connected.
    if (fd >= 0 && path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.data(), path.size());
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!connected) {
        return {"cannot open Wayland display '" + shown + "' (no compositor at " + path + ")",
                nullptr};
    }
    return {};
}

Attempt TryPlatform(const std::string& platform, const std::string& display) {
    // The plugin is checked first, since a display that answers is of no use without it.
    if (!PluginInstalled(platform)) {
        std::string problem = "the Qt platform plugin '" + platform + "' is not installed";
        if (platform.starts_with("wayland")) {
            problem += " (Debian's package qt6-wayland)";
        }
        return {problem, nullptr};
    }
    if (platform == "xcb") {
        return TryX(display);
    }
    if (platform.starts_with("wayland")) {
        return TryWayland();
    }
    // For other platforms, such as offscreen, the plugin alone is enough to pass.
    return {};
}

/// The platforms to try, in order, and whether the user named them.
std::pair<std::vector<std::string>, bool> Candidates(const std::string& platformOption) {
    const std::string named = OptionOrVariable(platformOption, "QT_QPA_PLATFORM");
    if (!named.empty()) {
        std::vector<std::string> platforms;
        for (const QString& entry :
             QString::fromStdString(named).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Arguments after a colon play no part in the check: "wayland;xcb:a=b" gives wayland,
            // then xcb.
            platforms.push_back(entry.section(QLatin1Char(':'), 0, 0).toStdString());
        }
        return {platforms, true};
    }
    const std::string session = OptionOrVariable({}, "XDG_SESSION_TYPE");
    // A session type of x11 keeps Wayland out even where WAYLAND_DISPLAY is set; with no session
    // type, that variable decides.
    if (session != "x11" && (session == "wayland" || std::getenv("WAYLAND_DISPLAY") != nullptr)) {
        return {{"wayland", "xcb"}, false};
    }
    return {{"xcb"}, false};
}

} // namespace

DisplayCheck CheckDisplay(const std::string& platform, const std::string& display) {
    const auto [platforms, named] = Candidates(platform);
    std::string problems;
    for (const std::string& candidate : platforms) {
        Attempt attempt = TryPlatform(candidate, display);
        if (!attempt.problem) {
            // If wayland fails and xcb passes in an unnamed choice, the result is xcb with no word
            // of wayland.
            return {std::nullopt, attempt.connection,
                    named ? std::nullopt : std::optional<std::string>(candidate)};
        }
        problems += (problems.empty() ? "" : "; ") + *attempt.problem;
    }
    // A value such as ";" is not empty yet splits into no names, so the loop above gathered no
    // problem to report.
    if (platforms.empty()) {
        problems = "no Qt platform named";
    }
    return {"corvatine: " + problems, nullptr, std::nullopt};
}

std::string XDisplayIdentity(const std::string& display) {
    char* host = nullptr;
    int number = 0;
    // The empty name is caught first because xcb_parse_display would read DISPLAY in its place. It
    // returns 0 for a name it cannot parse.
    if (display.empty() || xcb_parse_display(display.c_str(), &host, &number, nullptr) == 0) {
        return display;
    }
    // The host string is allocated by xcb and belongs to the caller, so it is copied and then
    // freed.
    std::string identity = host;
    std::free(host);
    // "unix:0" parses to host "unix" and number 0 and must match ":0", so that host is dropped;
    // "host:1.0" gives "host:1".
    if (identity == "unix") {
        identity.clear();
    }
    return identity + ":" + std::to_string(number);
}

} // namespace corvatine
