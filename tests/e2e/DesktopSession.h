#pragma once

// The real program on a virtual X desktop, seen the way a person sees it: through
// screenshots of the screen and clicks of the mouse.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <functional>

#include <sys/types.h>
#include <unistd.h>

namespace corvatine::testing {

inline QString Tool(const QString& name) {
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        qFatal("%s is not installed; scripts/install-deps installs it", qPrintable(name));
    }
    return found;
}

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
        for (QProcess* process : {&program_, &windowManager_, &tray_, &xvfb_}) {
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

    /// A notification area in the top right corner, as a desktop panel has one.
    void startNotificationArea() {
        tray_.setProcessEnvironment(environment_);
        tray_.start(Tool("trayer"),
                    {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                     "--height", "32", "--SetDockType", "true", "--transparent", "false"});
        QThread::msleep(700);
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
        QThread::msleep(500);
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
        QProcessEnvironment environment = environment_;
        environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment.insert("HOME", home_.path());
        program_.setProcessEnvironment(environment);
        program_.setWorkingDirectory(workDirectory);
        program_.setProcessChannelMode(keepErrors_ ? QProcess::SeparateChannels
                                                   : QProcess::ForwardedErrorChannel);
        if (runAs_ < 0) {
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
                          int timeoutMs = 10000) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            const QStringList found = windows(title);
            if (!found.isEmpty()) {
                return found.front();
            }
            QThread::msleep(100);
        }
        return {};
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
    QProcess windowManager_;
    QProcess program_;
    bool keepErrors_ = false;
    int runAs_ = -1;
};

/// Screenshots until `ready` holds for the window's client area, at most a few seconds.
inline QImage WaitForScreen(DesktopSession& session, const QRect& client,
                            const std::function<bool(const QImage&)>& ready) {
    QImage window;
    for (int attempt = 0; attempt < 25; ++attempt) {
        window = session.screenshot().copy(client);
        if (ready(window)) {
            break;
        }
        QThread::msleep(200);
    }
    return window;
}

} // namespace corvatine::testing
