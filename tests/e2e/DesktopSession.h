#pragma once

// The real program on a virtual X desktop, seen the way a person sees it: through
// screenshots of the screen and clicks of the mouse.

#include "ScreenPixels.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/types.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace corvatine::testing {

inline QString Tool(const QString& name) {
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        qFatal("%s is not installed; scripts/install-deps installs it", qPrintable(name));
    }
    return found;
}

/// How long a test waits for what a person would see at once: far beyond what an idle
/// machine needs, so a loaded one passes too, while a wait ends as soon as its condition holds.
constexpr int kLongWaitMs = 30000;

/// A publisher's file with the sensor key but no readings in it; a test's readings follow it.
inline const QByteArray kNoReadings =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n";

/// Runs a command to its end and gives what it printed.
inline QByteArray Output(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(20000);
    return process.readAllStandardOutput();
}

/// The number xwininfo prints after `name`; 0 when it prints none.
inline int InfoNumber(const QString& info, const QString& name) {
    const int at = info.indexOf(name);
    return at < 0 ? 0 : info.mid(at + name.size()).section('\n', 0, 0).trimmed().toInt();
}

/// The window id `xwininfo -tree` prints after `label`.
inline QString InfoWindowId(const QString& tree, const QString& label) {
    return tree.section(label, 1).section(' ', 0, 0);
}

class DesktopSession {
public:
    DesktopSession() {
        // Xvfb picks a free display itself and writes its number to the given descriptor,
        // here its standard output: no guess can collide with another X server. Without
        // -noreset it resets whenever its last client leaves (each xdotool call may be
        // that client), and a reset drops a connection being opened at that moment.
        xvfb_.start(Tool("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten",
                                   "tcp", "-noreset"});
        QByteArray number;
        while (!number.contains('\n') && xvfb_.waitForReadyRead(10000)) {
            number += xvfb_.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            qFatal("Xvfb named no display");
        }
        display_ = ":" + QString::fromLatin1(number.trimmed());
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("DISPLAY", display_);
        environment_.insert("QT_QPA_PLATFORM", "xcb");
        environment_.remove("QT_QPA_PLATFORMTHEME");
    }
    ~DesktopSession() {
        for (QProcess* process : {&program_, &windowManager_, &tray_, &panel_, &bus_, &xvfb_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished(3000);
                }
            }
        }
    }

    const QProcessEnvironment& environment() const { return environment_; }
    QString home() const { return home_.path(); }
    /// What the program is started with: the session's display, and the session's home as
    /// the user's, where its configuration directory lies.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment environment = environment_;
        environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment.insert("HOME", home_.path());
        // The instance's socket and lock go where the session's files go, not in /tmp.
        QDir().mkpath(home_.filePath("runtime"));
        QFile::setPermissions(home_.filePath("runtime"), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", home_.filePath("runtime"));
        return environment;
    }

    /// A session bus of the session's own, for the programs started from now on.
    void startSessionBus() {
        bus_.start(Tool("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QByteArray address;
        while (!address.contains('\n') && bus_.waitForReadyRead(kLongWaitMs)) {
            address += bus_.readAllStandardOutput();
        }
        if (!address.contains('\n')) {
            qFatal("the session bus did not start");
        }
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
    }
    /// Xfce's panel, in its default layout: with a session bus its notification area is a
    /// StatusNotifierItem host, across the top right of the screen.
    void startXfcePanel() {
        panel_.setProcessEnvironment(programEnvironment());
        panel_.start(Tool("xfce4-panel"), {"--disable-wm-check"});
        QElapsedTimer waited;
        waited.start();
        while (!Output(Tool("gdbus"),
                       {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                        "org.kde.StatusNotifierWatcher"},
                       environment_)
                    .contains("true")) {
            if (waited.hasExpired(kLongWaitMs)) {
                qFatal("Xfce's panel did not come up");
            }
            QTest::qWait(100);
        }
    }

    /// Ends the notification area, as a panel that crashes or is restarted does.
    void stopNotificationArea() {
        tray_.terminate();
        tray_.waitForFinished(kLongWaitMs);
    }

    /// A notification area in the top right corner, as a desktop panel has one.
    void startNotificationArea() {
        tray_.setProcessEnvironment(environment_);
        tray_.start(Tool("trayer"),
                    {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                     "--height", "32", "--SetDockType", "true", "--transparent", "false"});
        WaitForServer(
            "no notification area came up", [](xcb_connection_t* connection, xcb_window_t) {
                return SelectionOwner(connection, "_NET_SYSTEM_TRAY_S0") != XCB_WINDOW_NONE;
            });
    }

    void startWindowManager() {
        const QString rc = home_.filePath("twmrc");
        QFile file(rc);
        file.open(QIODevice::WriteOnly);
        file.write("TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                   "IconFont \"fixed\"\nIconManagerFont \"fixed\"\nRandomPlacement\n"
                   "UsePPosition \"on\"\n");
        file.close();
        windowManager_.setProcessEnvironment(environment_);
        windowManager_.start(Tool("twm"), {"-f", rc});
        // A window manager is the one client that redirects what maps on the root window.
        WaitForServer("the window manager never came up", [](xcb_connection_t* connection,
                                                             xcb_window_t root) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, root), nullptr);
            const bool redirected =
                attributes != nullptr &&
                (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
            std::free(attributes);
            return redirected;
        });
    }

    /// Starts the program the way the run command does: from the directory of its pictures,
    /// with the readings the given hive file holds (none when empty).
    void startProgram(const QString& programPath, const QString& picturesDirectory,
                      const QByteArray& hive) {
        const QString binDirectory = home_.filePath("bin");
        const QString workDirectory = home_.filePath("work");
        QDir().mkpath(binDirectory);
        QDir().mkpath(workDirectory);
        QDir().mkpath(home_.filePath("config/corvatine"));
        // A copy of the program of its own, so its settings file lands here.
        const QString copy = binDirectory + "/corvatine";
        QFile::remove(copy);
        QFile::copy(programPath, copy);
        // The program reads the hardware through the corvatine-sensors beside it.
        const QString reader = QFileInfo(programPath).dir().filePath("corvatine-sensors");
        QFile::remove(binDirectory + "/corvatine-sensors");
        QFile::copy(reader, binDirectory + "/corvatine-sensors");
        for (const char* picture : {"back1.jpg", "back2.jpg"}) {
            QFile::remove(workDirectory + "/" + QLatin1String(picture));
            QFile::copy(picturesDirectory + "/" + QLatin1String(picture),
                        workDirectory + "/" + QLatin1String(picture));
        }
        const QString hivePath = home_.filePath("config/corvatine/HKEY_CURRENT_USER.reg");
        QFile::remove(hivePath);
        if (!hive.isEmpty()) {
            QFile file(hivePath);
            file.open(QIODevice::WriteOnly);
            file.write(hive);
        }
        program_.setProcessEnvironment(programEnvironment());
        program_.setWorkingDirectory(workDirectory);
        program_.setProcessChannelMode(keepErrors_ ? QProcess::SeparateChannels
                                                   : QProcess::ForwardedErrorChannel);
        if (!wrapper_.isEmpty()) {
            program_.start(wrapper_.front(), wrapper_.mid(1) << copy);
        } else if (runAs_ < 0) {
            program_.start(copy, {});
        } else {
            GiveAway(home_.path(), runAs_);
            // setpriv keeps the process: its id is the program's.
            const QString id = QString::number(runAs_);
            program_.start(Tool("setpriv"),
                           {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", copy});
        }
        program_.waitForStarted(5000);
    }

    QProcess& program() { return program_; }
    /// Ends the running program as a logout does and waits until it has gone, so that a start
    /// after it neither hands over to it nor finds its QProcess still busy; false when it
    /// outlives the wait.
    bool stopProgram() {
        if (program_.state() == QProcess::NotRunning) {
            return true;
        }
        program_.terminate();
        return program_.waitForFinished(kLongWaitMs);
    }
    /// Programs started from now on run as the user and group `id` (the tests run as root),
    /// who is then given the session's files.
    void runProgramsAs(int id) { runAs_ = id; }
    /// Programs started from now on keep their standard error for
    /// program().readAllStandardError() instead of passing it on.
    void keepProgramErrors() { keepErrors_ = true; }
    /// Ends the X server under the running programs, as the end of a session without a
    /// session manager does.
    void stopDisplay() {
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }
    /// An environment variable for the programs started from now on.
    void setProgramVariable(const QString& name, const QString& value) {
        environment_.insert(name, value);
    }
    void removeProgramVariable(const QString& name) { environment_.remove(name); }
    /// Programs started from now on run as the last argument of this command.
    void wrapProgramIn(const QStringList& command) { wrapper_ = command; }
    QString settingsFile() const { return home_.filePath("bin/settings.ini"); }
    /// Gives the next program started the settings file `text`; false when it cannot.
    bool writeSettingsFile(const QByteArray& text) const {
        QDir().mkpath(home_.filePath("bin"));
        QFile file(settingsFile());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    }

    /// The mapped windows whose title matches `title`.
    QStringList windows(const QString& title) const {
        QStringList found;
        const QByteArray ids =
            Output(Tool("xdotool"), {"search", "--onlyvisible", "--name", title}, environment_);
        for (const QByteArray& id : ids.trimmed().split('\n')) {
            if (!id.isEmpty()) {
                found.append(QString::fromLatin1(id));
            }
        }
        return found;
    }

    /// The first mapped window whose title matches `title`, once there is one: by default
    /// the program's main window.
    QString waitForWindow(const QString& title = QStringLiteral("^Corvatine$"),
                          int timeoutMs = kLongWaitMs) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const QStringList found = windows(title);
            if (!found.isEmpty()) {
                return found.front();
            }
            if (deadline.hasExpired()) {
                return {};
            }
            QThread::msleep(100);
        }
    }

    /// A window's client area on the screen and whether it is mapped.
    struct Geometry {
        QRect rect;
        bool viewable = false;
    };
    Geometry geometry(const QString& window) const {
        const QString info = windowInfo({"-id", window});
        return {QRect(InfoNumber(info, "Absolute upper-left X:"),
                      InfoNumber(info, "Absolute upper-left Y:"), InfoNumber(info, "Width:"),
                      InfoNumber(info, "Height:")),
                info.contains("Map State: IsViewable")};
    }

    /// The outer edge, borders included, of the frame a window manager put around `window`.
    QRect frame(const QString& window) const {
        const QString parent =
            InfoWindowId(windowInfo({"-tree", "-id", window}), "Parent window id: ");
        const QString info = windowInfo({"-id", parent});
        const int border = InfoNumber(info, "Border width:");
        return {InfoNumber(info, "Absolute upper-left X:"),
                InfoNumber(info, "Absolute upper-left Y:"), InfoNumber(info, "Width:") + 2 * border,
                InfoNumber(info, "Height:") + 2 * border};
    }

    QImage screenshot() const {
        const QString shot = home_.filePath("shot.png");
        QProcess xwd;
        QProcess convert;
        xwd.setProcessEnvironment(environment_);
        xwd.setStandardOutputProcess(&convert);
        xwd.start(Tool("xwd"), {"-root", "-silent"});
        convert.start("/usr/bin/convert", {"xwd:-", shot});
        xwd.waitForFinished(10000);
        convert.waitForFinished(10000);
        return QImage(shot).convertToFormat(QImage::Format_RGB32);
    }

    void click(const QString& window, QPoint at, int button = 1, int repeat = 1) {
        Output(Tool("xdotool"),
               {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()),
                "click", "--repeat", QString::number(repeat), "--delay", "80",
                QString::number(button)},
               environment_);
    }

    QByteArray xdotool(const QStringList& arguments) const {
        return Output(Tool("xdotool"), arguments, environment_);
    }

    /// The program's visible windows, other than its main window, that sit inside another
    /// window: the icon a notification area has embedded.
    QStringList embeddedWindows(const QString& mainWindow) const {
        QStringList embedded;
        const QString pid = QString::number(program_.processId());
        const QList<QByteArray> ids =
            xdotool({"search", "--onlyvisible", "--pid", pid}).trimmed().split('\n');
        for (const QByteArray& id : ids) {
            if (id.isEmpty() || QString::fromLatin1(id) == mainWindow) {
                continue;
            }
            const QString tree = windowInfo({"-tree", "-id", QString::fromLatin1(id)});
            const QString parent = InfoWindowId(tree, "Parent window id: ");
            const QString root = InfoWindowId(tree, "Root window id: ");
            if (!parent.isEmpty() && parent != root) {
                embedded.append(QString::fromLatin1(id));
            }
        }
        return embedded;
    }

private:
    static xcb_window_t SelectionOwner(xcb_connection_t* connection, const char* name) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        if (atom == nullptr) {
            return XCB_WINDOW_NONE;
        }
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        xcb_window_t window = XCB_WINDOW_NONE;
        if (owner != nullptr) {
            window = owner->owner;
        }
        std::free(owner);
        std::free(atom);
        return window;
    }

    /// Asks the server, on a connection of the test's own each time, until `ready` holds.
    void WaitForServer(const char* failure,
                       const std::function<bool(xcb_connection_t*, xcb_window_t)>& ready) const {
        const QDeadlineTimer deadline(kLongWaitMs);
        for (;;) {
            xcb_connection_t* connection = xcb_connect(qPrintable(display_), nullptr);
            const bool done =
                xcb_connection_has_error(connection) == 0 &&
                ready(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root);
            xcb_disconnect(connection);
            if (done) {
                return;
            }
            if (deadline.hasExpired()) {
                qFatal("%s", failure);
            }
            QThread::msleep(50);
        }
    }

    static void GiveAway(const QString& directory, int id) {
        const auto owner = static_cast<uid_t>(id);
        const auto group = static_cast<gid_t>(id);
        const std::filesystem::path top = QFile::encodeName(directory).toStdString();
        [[maybe_unused]] int ignored = ::lchown(top.c_str(), owner, group);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            ignored = ::lchown(entry.path().c_str(), owner, group);
        }
    }

    QString windowInfo(const QStringList& arguments) const {
        return QString::fromLatin1(Output(Tool("xwininfo"), arguments, environment_));
    }

    QString display_;
    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess xvfb_;
    QProcess tray_;
    QProcess panel_;
    QProcess bus_;
    QProcess windowManager_;
    QProcess program_;
    bool keepErrors_ = false;
    QStringList wrapper_;
    int runAs_ = -1;
};

/// The program's windows, all titled as it is: its main window, told by its size, and the
/// error boxes beside it.
struct ProgramWindows {
    QString main;
    QStringList boxes;
};

inline ProgramWindows WindowsOf(const DesktopSession& session) {
    ProgramWindows found;
    for (const QString& id : session.windows(QStringLiteral("^Corvatine$"))) {
        if (session.geometry(id).rect.size() == QSize(176, 315)) {
            found.main = id;
        } else {
            found.boxes.append(id);
        }
    }
    return found;
}

/// The text of an error box, as a person who selects it with the mouse gets it: a triple click
/// on its text selects the whole message, which X then hands out as the primary selection.
inline QString BoxText(DesktopSession& session, const QString& box) {
    // Out from under the window, whose middle it covers.
    session.xdotool({"windowmove", "--sync", box, "0", "0"});
    const int width = session.geometry(box).rect.width();
    for (const int y : {14, 20, 28, 36}) {
        session.click(box, QPoint(width / 3, y), 1, 3);
        const QByteArray selected =
            Output(Tool("xclip"), {"-selection", "primary", "-o"}, session.environment());
        if (!selected.isEmpty()) {
            return QString::fromUtf8(selected);
        }
    }
    return {};
}

/// Closes an error box the way a person at the keyboard does.
inline bool CloseBox(DesktopSession& session, const QString& box) {
    session.xdotool({"windowfocus", "--sync", box});
    session.xdotool({"key", "Escape"});
    for (const QDeadlineTimer deadline(kLongWaitMs); !deadline.hasExpired();) {
        if (!session.windows("^Corvatine$").contains(box)) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

/// The line of `key` in a settings file, or an empty string.
inline QByteArray SettingsLine(const QString& file, const QByteArray& key) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.startsWith(key + '=')) {
            return line.trimmed();
        }
    }
    return {};
}

/// The colour of the swatch below the screen, as the screen shows it.
inline QColor Swatch(const DesktopSession& session, const QString& window) {
    return session.screenshot().copy(session.geometry(window).rect).pixelColor(162, 152);
}

/// Screenshots until `ready` holds for the window's client area, or the long wait is over.
inline QImage WaitForScreen(DesktopSession& session, const QRect& client,
                            const std::function<bool(const QImage&)>& ready) {
    const QDeadlineTimer deadline(kLongWaitMs);
    for (;;) {
        QImage window = session.screenshot().copy(client);
        if (ready(window) || deadline.hasExpired()) {
            return window;
        }
        QThread::msleep(200);
    }
}

/// Clicks "Text Mode" and gives the screen once the white labels of the readings show.
inline QImage ClickTextMode(DesktopSession& session, const QString& window) {
    const QRect client = session.geometry(window).rect;
    session.click(window, QPoint(14, 176));
    return WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(10, 6, 166, 40), IsWhite) > 30;
    });
}

} // namespace corvatine::testing
