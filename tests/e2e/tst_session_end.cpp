// The end of the desktop session closes the real program as its window's close does, so
// what the user chose during the run is kept.

#include "../HangingFile.h"
#include "DesktopSession.h"
#include "FakeSessionManager.h"
#include "ScreenPixels.h"

#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace corvatine::testing;

namespace {

/// Picks pure red in the colour dialog, by its keys alone so no layout or font matters.
void ChooseRed(DesktopSession& session, const QString& window) {
    session.click(window, QPoint(162, 152)); // the swatch
    const QString dialog = session.waitForWindow(QStringLiteral("^Select Color$"));
    QVERIFY2(!dialog.isEmpty(), "the colour dialog never showed");
    session.xdotool({"key", "alt+h", "ctrl+a"});
    session.xdotool({"type", "--delay", "30", "#ff0000"});
    session.xdotool({"key", "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(dialog).viewable, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Swatch(session, window), QColor(255, 0, 0), 5000);
}

const QByteArrayList kSavedKeys = {"logo1", "logo2", "mode",  "XPosition", "YPosition",
                                   "font",  "style", "color", "FullStr"};

/// The keys of kSavedKeys that the settings file lacks.
QByteArrayList MissingKeys(const QString& file) {
    QByteArrayList missing;
    for (const QByteArray& key : kSavedKeys) {
        if (SettingsLine(file, key).isEmpty()) {
            missing.append(key);
        }
    }
    return missing;
}

/// Clicks Text Mode and waits until the screen shows it, so the choice is made.
void ChooseTextMode(DesktopSession& session, const QString& window) {
    const QRect client = session.geometry(window).rect;
    session.click(window, QPoint(14, 176));
    const QImage text = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(1, 1, 175, 131), IsBlack) > 175 * 100;
    });
    QVERIFY2(CountPixels(text, QRect(1, 1, 175, 131), IsBlack) > 175 * 100, "no text mode");
}

QList<pid_t> ThreadsOf(pid_t process) {
    QList<pid_t> threads;
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(process))
                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        threads.append(static_cast<pid_t>(task.toInt()));
    }
    return threads;
}

char ProcessState(pid_t process) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly)) {
        return '?';
    }
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end < 0 || end + 2 >= line.size() ? '?' : line.at(end + 2);
}

} // namespace

class SessionEndTest : public QObject {
    Q_OBJECT
private slots:
    void signalKeepsTheChosenColour_data();
    void signalKeepsTheChosenColour();
    void lostDisplayKeepsTheChosenColour();
    void refusedWriteGoesToStandardError();
    void logoutSignalsAreOneRequest_data();
    void logoutSignalsAreOneRequest();
    void repeatedInterrupts_data();
    void repeatedInterrupts();
    void sessionManagerSavesThenEnds();
    void signalDuringStartIsKept();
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

void SessionEndTest::logoutSignalsAreOneRequest_data() {
    QTest::addColumn<int>("repeatEveryMs");
    QTest::addColumn<int>("repeatForMs");
    // systemd-logind ends a session with SIGTERM and, at once, SIGHUP.
    QTest::newRow("SIGTERM, then SIGHUP at once") << 0 << 0;
    QTest::newRow("SIGTERM every 2 ms for 200 ms") << 2 << 200;
}

void SessionEndTest::logoutSignalsAreOneRequest() {
    QFETCH(int, repeatEveryMs);
    QFETCH(int, repeatForMs);
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    ChooseTextMode(session, window);
    QVERIFY(!QFile::exists(session.settingsFile()));

    const auto pid = static_cast<pid_t>(session.program().processId());
    if (repeatEveryMs == 0) {
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGHUP);
    } else {
        for (int elapsed = 0; elapsed < repeatForMs && ::kill(pid, SIGTERM) == 0;
             elapsed += repeatEveryMs) {
            ::usleep(static_cast<useconds_t>(repeatEveryMs) * 1000);
        }
    }
    QVERIFY(session.program().waitForFinished(10000));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 0);
    QCOMPARE(MissingKeys(session.settingsFile()), QByteArrayList());
    QCOMPARE(SettingsLine(session.settingsFile(), "mode"), QByteArray("mode=0"));
}

void SessionEndTest::repeatedInterrupts_data() {
    QTest::addColumn<int>("interrupts");
    QTest::addColumn<bool>("endsAtOnce");
    QTest::newRow("Ctrl+C twice: the close completes") << 2 << false;
    QTest::newRow("Ctrl+C three times: ends at once") << 3 << true;
}

void SessionEndTest::repeatedInterrupts() {
    QFETCH(int, interrupts);
    QFETCH(bool, endsAtOnce);
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    ChooseTextMode(session, window);

    // Signals of one kind sent to a process merge while pending, so each interrupt waits
    // in a queue of its own: the process's, then one thread's after another. The process
    // is stopped meanwhile, so all of them arrive before the close can run.
    const auto pid = static_cast<pid_t>(session.program().processId());
    QList<pid_t> threads = ThreadsOf(pid);
    threads.removeAll(pid);
    threads.prepend(pid);
    QVERIFY2(threads.size() >= interrupts - 1, "too few threads to queue the interrupts");
    QVERIFY(::kill(pid, SIGSTOP) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(ProcessState(pid), 'T', 5000);
    QVERIFY(::kill(pid, SIGINT) == 0);
    for (int sent = 1; sent < interrupts; ++sent) {
        QVERIFY(::syscall(SYS_tgkill, pid, threads.at(sent - 1), SIGINT) == 0);
    }
    QVERIFY(::kill(pid, SIGCONT) == 0);

    QVERIFY(session.program().waitForFinished(10000));
    if (endsAtOnce) {
        QCOMPARE(session.program().exitStatus(), QProcess::CrashExit);
        return;
    }
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 0);
    QCOMPARE(MissingKeys(session.settingsFile()), QByteArrayList());
    QCOMPARE(SettingsLine(session.settingsFile(), "mode"), QByteArray("mode=0"));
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

/// Whether process `pid` has a handler of its own for `signalNumber`.
bool CatchesSignal(pid_t pid, int signalNumber) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signalNumber - 1) & 1) != 0;
        }
    }
    return false;
}

void SessionEndTest::signalDuringStartIsKept() {
#ifndef CORVATINE_BLOCKING_FILE
    QSKIP("built without libfuse3: no start held up");
#else
    DesktopSession session;
    // The start is held up in reading the user's sensors configuration, before the window
    // is made, until the gate opens.
    const QString config = session.home() + "/config/corvatine/sensors.conf";
    QDir().mkpath(session.home() + "/config/corvatine");
    QFile(config).open(QIODevice::WriteOnly);
    corvatine::testing::HangingFile hanging(CORVATINE_BLOCKING_FILE, config.toStdString(),
                                            (session.home() + "/gate").toStdString());
    if (!hanging.Mounted()) {
        QSKIP("no FUSE here: no start held up");
    }
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const auto pid = static_cast<pid_t>(session.program().processId());
    QDeadlineTimer deadline(10000);
    while (!CatchesSignal(pid, SIGTERM) && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    ::kill(pid, SIGTERM);
    hanging.LetGo();
    QVERIFY(session.program().waitForFinished(20000));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 0);
    // The close ran as the window's would: the file is written whole.
    QCOMPARE(MissingKeys(session.settingsFile()), QByteArrayList());
#endif
}

QTEST_GUILESS_MAIN(SessionEndTest)
#include "tst_session_end.moc"
