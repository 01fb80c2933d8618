// The real program on native Wayland desktops the test starts itself: sway (headless) with
// swaybar's StatusNotifierItem tray on a session bus, and weston (headless), which has no
// notification area at all. Compositors refuse to run as root, so as root everything of
// the desktop runs as an unprivileged user.

#include "DesktopSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvatine::testing;

namespace {

const QByteArray kReadings = kNoReadings + "\"VTEMP1CPU\"=\"45\"\r\n"
                                           "\"VFAN1CPU\"=\"2100\"\r\n";
constexpr int kUnprivilegedUser = 65534;
constexpr int kWaitMs = 15000;

enum class Compositor { Sway, Weston };

/// A Wayland desktop of the test's own: its user's home and runtime folder, a session bus,
/// the compositor, and the program started in it as the run command starts it.
class WaylandDesktop {
public:
    explicit WaylandDesktop(Compositor compositor) {
        ::chmod(QFile::encodeName(top_.path()).constData(), 0755);
        QDir(top_.path()).mkpath("run");
        ::chmod(QFile::encodeName(runtime()).constData(), 0700);
        for (const char* folder : {"bin", "work", "config/corvatine"}) {
            QDir(home()).mkpath(folder);
        }
        QFile::copy(CORVATINE_PROGRAM, home() + "/bin/corvatine");
        for (const char* picture : {"back1.jpg", "back2.jpg"}) {
            QFile::copy(QStringLiteral(CORVATINE_PICTURES "/") + picture,
                        home() + "/work/" + picture);
        }
        QFile hive(home() + "/config/corvatine/HKEY_CURRENT_USER.reg");
        hive.open(QIODevice::WriteOnly);
        hive.write(kReadings);
        hive.close();
        QFile config(home() + "/sway.config");
        config.open(QIODevice::WriteOnly);
        config.write("output HEADLESS-1 resolution 1024x768\n"
                     "xwayland disable\n"
                     "bar {\n  position top\n  tray_output *\n"
                     "  status_command while :; do echo; sleep 3600; done\n}\n");
        config.close();
        if (::geteuid() == 0) {
            for (const auto& entry :
                 std::filesystem::recursive_directory_iterator(top_.path().toStdString())) {
                ::lchown(entry.path().c_str(), kUnprivilegedUser, kUnprivilegedUser);
            }
            ::chown(QFile::encodeName(top_.path()).constData(), kUnprivilegedUser,
                    kUnprivilegedUser);
        }

        // The test's own (its fonts, a sanitizer's options), but for any desktop it runs in.
        environment_ = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
              "QT_QPA_PLATFORMTHEME", "XDG_SESSION_TYPE", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"}) {
            environment_.remove(name);
        }
        environment_.insert("HOME", home());
        environment_.insert("XDG_RUNTIME_DIR", runtime());
        environment_.insert("XDG_CONFIG_HOME", home() + "/config");

        if (compositor == Compositor::Sway) {
            startAsUser(bus_, Tool("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
            QByteArray address;
            QElapsedTimer waited;
            waited.start();
            while (!address.contains('\n') && waited.elapsed() < kWaitMs &&
                   bus_.waitForReadyRead(1000)) {
                address += bus_.readAllStandardOutput();
            }
            if (!address.contains('\n')) {
                qFatal("the session bus did not start");
            }
            environment_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
            QProcessEnvironment swayEnvironment = environment_;
            swayEnvironment.insert("WLR_BACKENDS", "headless");
            swayEnvironment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
            swayEnvironment.insert("WLR_RENDERER", "pixman");
            startAsUser(compositor_, Tool("sway"), {"-c", home() + "/sway.config"},
                        swayEnvironment);
        } else {
            startAsUser(compositor_, Tool("weston"),
                        {"--backend=headless-backend.so", "--use-pixman", "--socket=wayland-test",
                         "--width=1024", "--height=768", "--idle-time=0"});
        }
        QElapsedTimer waited;
        waited.start();
        while (waylandDisplay().isEmpty() ||
               (compositor == Compositor::Sway && swaySocket().isEmpty())) {
            if (waited.elapsed() > kWaitMs || compositor_.state() == QProcess::NotRunning) {
                qFatal("the compositor did not come up: %s",
                       compositor_.readAllStandardError().constData());
            }
            QTest::qWait(100);
        }
        environment_.insert("WAYLAND_DISPLAY", waylandDisplay());
        if (compositor == Compositor::Sway) {
            environment_.insert("SWAYSOCK", swaySocket());
            // swaybar owns the StatusNotifierWatcher name once its tray is up.
            waited.restart();
            while (!run("gdbus",
                        {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                         "org.kde.StatusNotifierWatcher"})
                        .contains("true")) {
                if (waited.elapsed() > kWaitMs) {
                    qFatal("swaybar's tray did not come up");
                }
                QTest::qWait(100);
            }
        }
    }
    ~WaylandDesktop() {
        for (QProcess* process : {&second_, &program_, &compositor_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished(3000);
                }
            }
        }
    }
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    QString home() const { return top_.path() + "/home"; }
    QString settingsFile() const { return home() + "/bin/settings.ini"; }

    /// The program as a session's user starts it: from its pictures' folder, on whatever
    /// platform it picks itself; WAYLAND_DEBUG logs what it asks of the compositor.
    void startProgram(QProcess& process, const QString& log = QStringLiteral("program.log")) {
        QProcessEnvironment environment = environment_;
        environment.insert("WAYLAND_DEBUG", "client");
        // On Wayland, Qt sets up Mesa's EGL, whose driver is unloaded at exit with blocks it
        // made still held: LeakSanitizer can name neither the library nor the caller, so
        // the leak check is off for this program here.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process.setWorkingDirectory(home() + "/work");
        process.setStandardErrorFile(top_.path() + "/" + log);
        startAsUser(process, home() + "/bin/corvatine", {}, environment);
    }
    QProcess& program() { return program_; }
    QProcess& secondStart() { return second_; }
    QByteArray programLog(const QString& name = QStringLiteral("program.log")) const {
        QFile log(top_.path() + "/" + name);
        log.open(QIODevice::ReadOnly);
        return log.readAll();
    }

    /// Runs a tool of the desktop to its end, as its user; its standard output.
    QByteArray run(const QString& tool, const QStringList& arguments) {
        QProcess process;
        startAsUser(process, Tool(tool), arguments);
        process.waitForFinished(kWaitMs);
        return process.readAllStandardOutput();
    }

    /// The program's window in sway's tree: where it is, or nothing while it is not mapped.
    std::optional<QRect> swayWindow() {
        const QJsonDocument tree = QJsonDocument::fromJson(run("swaymsg", {"-t", "get_tree"}));
        return FindWindow(tree.object());
    }

    QImage screenshot() {
        const QString shot = top_.path() + "/shot.png";
        QFile::remove(shot);
        run("grim", {shot});
        return QImage(shot);
    }

    /// The bus name of the program's StatusNotifierItem, as the watcher lists it.
    QString registeredItem() {
        const QByteArray reply =
            run("gdbus",
                {"call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                 "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
        const QRegularExpressionMatch item =
            QRegularExpression("'([^'/]+)/StatusNotifierItem'").match(QString::fromUtf8(reply));
        return item.hasMatch() ? item.captured(1) : QString();
    }
    QByteArray callItem(const QString& item, const QString& path, const QStringList& call) {
        return run("gdbus", QStringList{"call", "--session", "--dest", item, "--object-path", path,
                                        "--method"} +
                                call);
    }

private:
    static std::optional<QRect> FindWindow(const QJsonObject& node) {
        if (node.value("name").toString() == "Corvatine" && node.value("visible").toBool()) {
            const QJsonObject rect = node.value("rect").toObject();
            return QRect(rect.value("x").toInt(), rect.value("y").toInt(),
                         rect.value("width").toInt(), rect.value("height").toInt());
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            for (const auto& child : node.value(children).toArray()) {
                if (auto found = FindWindow(child.toObject())) {
                    return found;
                }
            }
        }
        return std::nullopt;
    }

    QString waylandDisplay() const {
        for (const QString& name : QDir(runtime()).entryList({"wayland-*"}, QDir::System)) {
            if (!name.endsWith(".lock")) {
                return name;
            }
        }
        return {};
    }
    QString swaySocket() const {
        const QStringList sockets = QDir(runtime()).entryList({"sway-ipc.*"}, QDir::System);
        return sockets.isEmpty() ? QString() : runtime() + "/" + sockets.front();
    }
    QString runtime() const { return top_.path() + "/run"; }

    void startAsUser(QProcess& process, const QString& program, const QStringList& arguments,
                     std::optional<QProcessEnvironment> environment = std::nullopt) {
        process.setProcessEnvironment(environment.value_or(environment_));
        if (::geteuid() != 0) {
            process.start(program, arguments);
        } else {
            const QString id = QString::number(kUnprivilegedUser);
            process.start(Tool("setpriv"), QStringList{"--reuid=" + id, "--regid=" + id,
                                                       "--clear-groups", "--", program} +
                                               arguments);
        }
        process.waitForStarted(5000);
    }

    QTemporaryDir top_;
    QProcessEnvironment environment_;
    QProcess bus_;
    QProcess compositor_;
    QProcess program_;
    QProcess second_;
};

/// What the program said, without the requests and events WAYLAND_DEBUG logged.
QByteArray ProgramWords(const QByteArray& log) {
    QByteArray words;
    for (const QByteArray& line : log.split('\n')) {
        if (!line.startsWith('[') && !line.trimmed().isEmpty()) {
            words += line + '\n';
        }
    }
    return words.right(3000);
}

/// The toplevel windows the program has made, by the requests WAYLAND_DEBUG logged.
int ToplevelsMade(const QByteArray& log) { return log.count(".get_toplevel("); }

} // namespace

class WaylandEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void swaysTrayBringsTheWindowBackAndQuits();
    void westonWithoutTrayKeepsTheWindow();
};

void WaylandEndToEndTest::swaysTrayBringsTheWindowBackAndQuits() {
    WaylandDesktop desktop(Compositor::Sway);
    QElapsedTimer sinceStart;
    sinceStart.start();
    desktop.startProgram(desktop.program());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.swayWindow().has_value(), kWaitMs);
    QVERIFY(desktop.programLog().contains("xdg_wm_base"));

    // About five seconds after start the window leaves the screen, for the tray's item.
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.swayWindow().has_value(), kWaitMs);
    QVERIFY2(sinceStart.elapsed() > 4500, qPrintable(QString::number(sinceStart.elapsed())));
    QVERIFY2(!desktop.programLog().contains("set_minimized"), "minimised, which nothing undoes");
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(!(item = desktop.registeredItem()).isEmpty(), kWaitMs);
    const QByteArray title = desktop.callItem(
        item, "/StatusNotifierItem",
        {"org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title"});
    QCOMPARE(title.trimmed(), QByteArray("(<'Corvatine'>,)"));

    // The host's activation, as swaybar sends it for a click, brings the window back.
    desktop.callItem(item, "/StatusNotifierItem",
                     {"org.kde.StatusNotifierItem.Activate", "0", "0"});
    std::optional<QRect> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = desktop.swayWindow()).has_value(), kWaitMs);
    QCOMPARE(ToplevelsMade(desktop.programLog()), 2);
    QImage client;
    QTRY_VERIFY_WITH_TIMEOUT(
        (client = desktop.screenshot().copy(*window),
         CountPixels(client, QRect(0, 0, client.width(), 90), IsGreenText) > 100),
        kWaitMs);
    QVERIFY(CountPixels(client, QRect(0, client.height() - 60, client.width(), 50),
                        [](QColor c) { return c == QColor(160, 160, 164); }) > 1000);
    desktop.program().terminate();
    QVERIFY(desktop.program().waitForFinished(kWaitMs));

    // Hidden again in a second run, its item's menu offers Show and Quit; Quit saves.
    QFile::remove(desktop.settingsFile());
    desktop.startProgram(desktop.program());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.swayWindow().has_value(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.swayWindow().has_value(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!(item = desktop.registeredItem()).isEmpty(), kWaitMs);
    const QString layout = QString::fromUtf8(desktop.callItem(
        item, "/MenuBar", {"com.canonical.dbusmenu.GetLayout", "0", "--", "-1", "@as []"}));
    const QRegularExpressionMatch quit =
        QRegularExpression("<\\((\\d+), \\{[^}]*'label': <'Quit'>").match(layout);
    QVERIFY2(layout.contains("'label': <'Show'>") && quit.hasMatch(), qPrintable(layout));
    desktop.callItem(
        item, "/MenuBar",
        {"com.canonical.dbusmenu.Event", "--", quit.captured(1), "clicked", "<0>", "0"});
    QVERIFY(desktop.program().waitForFinished(kWaitMs));
    QVERIFY2(desktop.program().exitCode() == 0, ProgramWords(desktop.programLog()).constData());
    QVERIFY(QFile::exists(desktop.settingsFile()));

    // A tray that goes away while the window is in it gives the window back.
    desktop.startProgram(desktop.program());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.swayWindow().has_value(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.swayWindow().has_value(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.registeredItem().isEmpty(), kWaitMs);
    desktop.run("pkill", {"-x", "swaybar"});
    QTRY_VERIFY_WITH_TIMEOUT(desktop.swayWindow().has_value(), kWaitMs);
}

// With no notification area the window stays; a second start maps it anew, which brings
// it to the front where a Wayland client has no other way to.
void WaylandEndToEndTest::westonWithoutTrayKeepsTheWindow() {
    WaylandDesktop desktop(Compositor::Weston);
    desktop.startProgram(desktop.program());
    QTRY_COMPARE_WITH_TIMEOUT(ToplevelsMade(desktop.programLog()), 1, kWaitMs);
    QTest::qWait(7000);
    const QByteArray log = desktop.programLog();
    QVERIFY2(!log.contains("set_minimized"), "minimised where nothing brings it back");
    QVERIFY2(
        !QRegularExpression("xdg_toplevel@\\d+\\.destroy").match(QString::fromUtf8(log)).hasMatch(),
        "hidden with no notification area");
    QCOMPARE(desktop.program().state(), QProcess::Running);

    desktop.startProgram(desktop.secondStart(), QStringLiteral("second.log"));
    QVERIFY(desktop.secondStart().waitForFinished(kWaitMs));
    QVERIFY2(desktop.secondStart().exitCode() == 0,
             ProgramWords(desktop.programLog(QStringLiteral("second.log"))).constData());
    QTRY_COMPARE_WITH_TIMEOUT(ToplevelsMade(desktop.programLog()), 2, kWaitMs);
}

QTEST_GUILESS_MAIN(WaylandEndToEndTest)
#include "tst_e2e_wayland.moc"
