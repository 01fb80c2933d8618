// The real program from a terminal: its command line answered before any display is
// needed, and one instance per user and display.

#include "DesktopSession.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <cstring>

#include <QTest>
#include <unistd.h>

#include <xcb/xcb.h>

using namespace corvatine::testing;

namespace {

/// A copy of the program of the session's own, so no settings file lands in the build.
QString ProgramCopy(const DesktopSession& session) {
    const QString copy = session.home() + "/bin/corvatine";
    if (!QFile::exists(copy)) {
        QDir().mkpath(session.home() + "/bin");
        QFile::copy(CORVATINE_PROGRAM, copy);
    }
    return copy;
}

/// What a launcher hears of the startup-notification protocol on a display: the messages
/// sent to the root window in pieces of 20 bytes.
class StartupMessages {
public:
    explicit StartupMessages(const QString& display)
        : connection_(xcb_connect(display.toLatin1().constData(), nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        begin_ = Atom("_NET_STARTUP_INFO_BEGIN");
        more_ = Atom("_NET_STARTUP_INFO");
    }
    ~StartupMessages() { xcb_disconnect(connection_); }

    /// The next whole message; empty when none came within the time.
    QByteArray next(int timeoutMs) {
        QByteArray message;
        for (int waited = 0; waited < timeoutMs;) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (event == nullptr) {
                QThread::msleep(20);
                waited += 20;
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* piece = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (piece->type == begin_) {
                    message.clear();
                }
                if (piece->type == begin_ || piece->type == more_) {
                    const char* data = reinterpret_cast<const char*>(piece->data.data8);
                    const int length = static_cast<int>(strnlen(data, 20));
                    message.append(data, length);
                    if (length < 20) {
                        std::free(event);
                        return message;
                    }
                }
            }
            std::free(event);
        }
        return {};
    }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
    xcb_atom_t begin_ = XCB_ATOM_NONE;
    xcb_atom_t more_ = XCB_ATOM_NONE;
};

} // namespace

class CommandLineEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutAWindow_data();
    void answersWithoutAWindow();
    void aSecondStartBringsTheWindowBack();
    void withoutTheWaylandPluginTheWindowOpensOnX();
    void twoStartsAtOnceLeaveOneProgram();
};

void CommandLineEndToEndTest::answersWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // empty: DISPLAY unset
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    // NAME=VALUE sets a variable, NAME= removes it, after the defaults: X chosen, no Wayland.
    QTest::addColumn<QStringList>("variables");

    QTest::newRow("--help") << QStringList{"--help"} << QString() << 0
                            << "^Usage: corvatine \\[OPTION\\]\\.\\.\\.\\n(.*\\n)*.*--version"
                            << "^$" << QStringList{};
    QTest::newRow("--version") << QStringList{"--version"} << QString() << 0
                               << "^corvatine " CORVATINE_VERSION_PATTERN "\\n$"
                               << "^$" << QStringList{};
    QTest::newRow("--bogus") << QStringList{"--bogus"} << QString() << 2 << "^$"
                             << "^corvatine: unrecognized option '--bogus'\\n"
                                "Try 'corvatine --help' for more information\\.\\n$"
                             << QStringList{};
    QTest::newRow("a file name") << QStringList{"back1.jpg"} << QString() << 2 << "^$"
                                 << "^corvatine: unexpected argument 'back1.jpg'\\n"
                                    "Try 'corvatine --help'"
                                 << QStringList{};
    QTest::newRow("no display") << QStringList{} << QString() << 1 << "^$"
                                << "^corvatine: no display [^\\n]*DISPLAY is not set\\)\\n$"
                                << QStringList{};
    // REFUSING stands for a display whose server hangs up on every client.
    const QString refused = "^corvatine: cannot open display '127\\.0\\.0\\.1:[0-9]+'\\n$";
    QTest::newRow("a display that refuses")
        << QStringList{} << "REFUSING" << 1 << "^$" << refused << QStringList{};
    QTest::newRow("-display naming one that refuses")
        << QStringList{"-display", "REFUSING"} << QString() << 1 << "^$" << refused
        << QStringList{};
    // Qt would abort on each of these, after lines of its own.
    QTest::newRow("a Wayland display with no compositor behind it")
        << QStringList{} << QString() << 1 << "^$"
        << "^corvatine: cannot open Wayland display 'nowhere' \\(no compositor at "
           "[^\\n]*/nowhere\\); "
           "no display to open the window on \\(DISPLAY is not set\\)\\n$"
        << QStringList{"QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=nowhere"};
    QTest::newRow("Wayland asked for, with no compositor")
        << QStringList{} << "REFUSING" << 1 << "^$"
        << "^corvatine: cannot open Wayland display 'nowhere' [^;]*\\n$"
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=nowhere"};
    QTest::newRow("-platform naming no installed plugin")
        << QStringList{"-platform", "nonesuch"} << QString() << 1 << "^$"
        << "^corvatine: the Qt platform plugin 'nonesuch' is not installed\\n$" << QStringList{};
}

void CommandLineEndToEndTest::answersWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QStringList, variables);
    // X display N over TCP is port 6000 + N: a port the system picked, so it is free.
    QTcpServer hangingUp;
    QVERIFY(hangingUp.listen(QHostAddress::LocalHost, 0) && hangingUp.serverPort() > 6000);
    connect(&hangingUp, &QTcpServer::newConnection, &hangingUp, [&] {
        while (QTcpSocket* client = hangingUp.nextPendingConnection()) {
            client->abort();
            client->deleteLater();
        }
    });
    const QString refusing = QString("127.0.0.1:%1").arg(hangingUp.serverPort() - 6000);
    arguments.replaceInStrings(QRegularExpression("^REFUSING$"), refusing);
    display.replace("REFUSING", refusing);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A start that gets as far as the instance check leaves nothing in /tmp.
    QTemporaryDir runtime;
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    if (!display.isEmpty()) {
        environment.insert("DISPLAY", display);
    }
    environment.insert("XDG_RUNTIME_DIR", QDir::tempPath());
    for (const QString& variable : variables) {
        const QString name = variable.section('=', 0, 0);
        const QString value = variable.section('=', 1);
        value.isEmpty() ? environment.remove(name) : environment.insert(name, value);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(CORVATINE_PROGRAM, arguments);
    QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 10000);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort
    QCOMPARE(program.exitCode(), status);
    QVERIFY2(QRegularExpression(output).match(out).hasMatch(), qPrintable(out));
    QVERIFY2(QRegularExpression(errors).match(err).hasMatch(), qPrintable(err));
}

// A Wayland session on a system without Qt's Wayland plugin: the plugin's folder is hidden
// in a private mount namespace, as Qt looks in its own folder whatever else it is told.
void CommandLineEndToEndTest::withoutTheWaylandPluginTheWindowOpensOnX() {
    if (::geteuid() != 0) {
        QSKIP("a private mount namespace needs root here");
    }
    const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    QTemporaryDir withoutWayland;
    for (const QFileInfo& plugin : QDir(platforms).entryInfoList({"*.so"}, QDir::Files)) {
        if (!plugin.fileName().startsWith("libqwayland")) {
            QVERIFY(QFile::copy(plugin.filePath(), withoutWayland.filePath(plugin.fileName())));
        }
    }
    const QStringList hidden{Tool("unshare"),
                             "-m",
                             "--",
                             "sh",
                             "-c",
                             "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
                             withoutWayland.path(),
                             platforms};
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    environment.insert("WAYLAND_DISPLAY", "wayland-0");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess alone;
    alone.setProcessEnvironment(environment);
    alone.start(hidden.front(), hidden.mid(1) << CORVATINE_PROGRAM);
    QVERIFY(alone.waitForFinished(10000));
    const QString errors = QString::fromUtf8(alone.readAllStandardError());
    QCOMPARE(alone.exitStatus(), QProcess::NormalExit);
    QCOMPARE(alone.exitCode(), 1);
    QVERIFY2(QRegularExpression("^corvatine: the Qt platform plugin 'wayland' is not installed "
                                "\\(Debian's package qt6-wayland\\); no display [^\\n]*\\n$")
                 .match(errors)
                 .hasMatch(),
             qPrintable(errors));

    DesktopSession session;
    session.removeProgramVariable("QT_QPA_PLATFORM");
    session.setProgramVariable("WAYLAND_DISPLAY", "wayland-0");
    session.setProgramVariable("XDG_RUNTIME_DIR", runtime.path());
    session.wrapProgramIn(hidden);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kNoReadings);
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "no window on X");
    QVERIFY(session.geometry(window).viewable);
}

void CommandLineEndToEndTest::aSecondStartBringsTheWindowBack() {
    DesktopSession session;
    session.startNotificationArea();
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kNoReadings);
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "the window never showed");
    // About five seconds after start it leaves for the notification area.
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 9000);
    QTRY_COMPARE_WITH_TIMEOUT(session.embeddedWindows(window).size(), 1, 3000);

    // Started by a launcher that shows a busy cursor until the start is done: the second
    // start opens no window, so it ends that itself.
    StartupMessages launcher(session.environment().value("DISPLAY"));
    QProcessEnvironment secondEnvironment = session.programEnvironment();
    const QString startupId = "launcher-42_TIME1234 \"quoted\"";
    secondEnvironment.insert("DESKTOP_STARTUP_ID", startupId);
    QProcess second;
    second.setProcessEnvironment(secondEnvironment);
    second.setWorkingDirectory(CORVATINE_PICTURES);
    second.start(ProgramCopy(session), {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(launcher.next(3000), QByteArray("remove: ID=\"launcher-42_TIME1234 \\\"quoted\\\"\""));
    // The running window back in place of its icon, as a double-click on the icon does.
    QTRY_VERIFY_WITH_TIMEOUT(session.geometry(window).viewable, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(session.embeddedWindows(window).isEmpty(), 3000);
    QCOMPARE(session.windows("^Corvatine$").size(), 1);
    QCOMPARE(session.program().state(), QProcess::Running);
}

void CommandLineEndToEndTest::twoStartsAtOnceLeaveOneProgram() {
    DesktopSession session;
    std::array<QProcess, 2> starts;
    for (QProcess& start : starts) {
        start.setProcessEnvironment(session.programEnvironment());
        start.setWorkingDirectory(CORVATINE_PICTURES);
        start.start(ProgramCopy(session), {});
    }
    QVERIFY(!session.waitForWindow().isEmpty());
    // One of them hands over and ends; the other keeps its window.
    QTRY_VERIFY_WITH_TIMEOUT(starts[0].state() == QProcess::NotRunning ||
                                 starts[1].state() == QProcess::NotRunning,
                             10000);
    QTest::qWait(1000);
    QProcess& ended = starts[0].state() == QProcess::NotRunning ? starts[0] : starts[1];
    QProcess& running = &ended == &starts[0] ? starts[1] : starts[0];
    const QByteArray errors = ended.readAllStandardError();
    QVERIFY2(ended.exitStatus() == QProcess::NormalExit && ended.exitCode() == 0,
             errors.constData());
    QCOMPARE(running.state(), QProcess::Running);
    QCOMPARE(session.windows("^Corvatine$").size(), 1);
    running.terminate();
    QVERIFY(running.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(CommandLineEndToEndTest)
#include "tst_e2e_command_line.moc"
