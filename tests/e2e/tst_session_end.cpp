// The end of the desktop session closes the real program as its window's close does, so
// what the user chose during the run is kept.

#include "DesktopSession.h"
#include "FakeSessionManager.h"

#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace corvatine::testing;

namespace {

/// The line of `key` in a settings file, or an empty string.
QByteArray SettingsLine(const QString& file, const QByteArray& key) {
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
QColor Swatch(DesktopSession& session, const QString& window) {
    return session.screenshot().copy(session.geometry(window).rect).pixelColor(162, 152);
}

/// Picks pure red in the colour dialog, by its keys alone so no layout or font matters.
void ChooseRed(DesktopSession& session, const QString& window) {
    session.click(window, QPoint(162, 152)); // the swatch
    const QString dialog = session.waitForWindow(QStringLiteral("^Select Color$"), 5000);
    QVERIFY2(!dialog.isEmpty(), "the colour dialog never showed");
    session.xdotool({"key", "alt+h", "ctrl+a"});
    session.xdotool({"type", "--delay", "30", "#ff0000"});
    session.xdotool({"key", "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(dialog).viewable, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Swatch(session, window), QColor(255, 0, 0), 5000);
}

} // namespace

class SessionEndTest : public QObject {
    Q_OBJECT
private slots:
    void signalKeepsTheChosenColour_data();
    void signalKeepsTheChosenColour();
    void lostDisplayKeepsTheChosenColour();
    void refusedWriteGoesToStandardError();
    void secondSignalEndsAtOnce();
    void sessionManagerSavesThenEnds();
};

void SessionEndTest::signalKeepsTheChosenColour_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void SessionEndTest::signalKeepsTheChosenColour() {
    QFETCH(int, signalNumber);
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    QCOMPARE(Swatch(session, window), QColor(0, 255, 0));
    ChooseRed(session, window);
    QVERIFY(!QFile::exists(session.settingsFile()));

    ::kill(static_cast<pid_t>(session.program().processId()), signalNumber);
    QVERIFY(session.program().waitForFinished(10000));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 0);
    QCOMPARE(SettingsLine(session.settingsFile(), "color"), QByteArray("color=255"));
    QCOMPARE(SettingsLine(session.settingsFile(), "mode"), QByteArray("mode=1"));
}

void SessionEndTest::lostDisplayKeepsTheChosenColour() {
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    ChooseRed(session, window);

    session.stopDisplay();
    QVERIFY(session.program().waitForFinished(10000));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(SettingsLine(session.settingsFile(), "color"), QByteArray("color=255"));
}

void SessionEndTest::refusedWriteGoesToStandardError() {
    DesktopSession session;
    session.keepProgramErrors();
    const QString settings = session.settingsFile();
    const QByteArray saved = "[FONT]\ncolor=16711680\n";
    QVERIFY(session.writeSettingsFile(saved));
    QVERIFY(::chmod(QFile::encodeName(settings).constData(), 0444) == 0);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    QCOMPARE(Swatch(session, window), QColor(0, 0, 255)); // read from the file

    session.program().terminate();
    QVERIFY2(session.program().waitForFinished(10000), "an error box kept the program open");
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 1);
    const QByteArray errors = session.program().readAllStandardError();
    QVERIFY2(errors.contains("corvatine: Unable to write to " + QFile::encodeName(settings) + "."),
             errors.constData());
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
}

void SessionEndTest::secondSignalEndsAtOnce() {
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    QVERIFY(!session.waitForWindow().isEmpty());
    // Two different signals, so the second is not merged into the first while pending.
    const auto pid = static_cast<pid_t>(session.program().processId());
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGINT);
    QVERIFY(session.program().waitForFinished(10000));
    QCOMPARE(session.program().exitStatus(), QProcess::CrashExit);
}

void SessionEndTest::sessionManagerSavesThenEnds() {
    FakeSessionManager manager;
    QVERIFY(!manager.address().isEmpty());
    DesktopSession session;
    session.setProgramVariable("SESSION_MANAGER", manager.address());
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    QVERIFY(manager.serveUntil([&] { return manager.registered; }));
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    ChooseRed(session, window);

    // The logout's save: the settings are written and the program runs on, waiting to be
    // told to die; it asks not to be restarted at the next login.
    manager.saveYourselfForShutdown();
    QVERIFY(manager.serveUntil([&] { return manager.saveDone; }));
    QVERIFY(manager.saveSucceeded);
    QCOMPARE(manager.restartHint, int(SmRestartNever));
    QCOMPARE(SettingsLine(session.settingsFile(), "color"), QByteArray("color=255"));
    QCOMPARE(session.program().state(), QProcess::Running);

    QVERIFY(QFile::remove(session.settingsFile()));
    manager.die();
    QVERIFY(manager.serveUntil([&] { return manager.disconnected; }));
    QVERIFY(session.program().waitForFinished(10000));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 0);
    // The close ran on the way out and wrote the file again.
    QCOMPARE(SettingsLine(session.settingsFile(), "color"), QByteArray("color=255"));
}

QTEST_GUILESS_MAIN(SessionEndTest)
#include "tst_session_end.moc"
