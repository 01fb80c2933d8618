// The settings file as a user's machine may hold it, through the real program: one that
// cannot be read is said so at start and left alone; one that cannot be written is said
// so once, and then the window closes.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvatine::testing;

namespace {

constexpr int kNobody = 65534;
const QSize kWindowSize(176, 315);

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

/// The program's windows: its main window and the error boxes beside it.
struct ProgramWindows {
    QString main;
    QStringList boxes;
};

ProgramWindows WindowsOf(DesktopSession& session) {
    ProgramWindows found;
    for (const QString& id : session.windows(QStringLiteral("^Corvatine$"))) {
        if (session.geometry(id).rect.size() == kWindowSize) {
            found.main = id;
        } else {
            found.boxes.append(id);
        }
    }
    return found;
}

/// Asks the window to close as a window manager's close button does.
void SendClose(DesktopSession& session, const QString& window) {
    Output(CORVATINE_SEND_CLOSE, {window}, session.environment());
}

/// Presses the default button of the box, as a user does with the pointer over it.
void Dismiss(DesktopSession& session, const QString& box) {
    const QRect place = session.geometry(box).rect;
    session.xdotool({"mousemove", "--window", box, QString::number(place.width() / 2),
                     QString::number(place.height() / 4)});
    session.xdotool({"key", "Return"});
}

/// The colour of the swatch below the screen, as the screen shows it.
QColor Swatch(DesktopSession& session, const QString& window) {
    return session.screenshot().copy(session.geometry(window).rect).pixelColor(162, 152);
}

} // namespace

class SettingsFileEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void unreadableFileIsReportedAndLeftAlone_data();
    void unreadableFileIsReportedAndLeftAlone();
    void unwritableFileIsReportedOnceThenTheWindowCloses();
};

void SettingsFileEndToEndTest::unreadableFileIsReportedAndLeftAlone_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("readable");
    QTest::newRow("readable: read, no box, written at close") << 0644 << true;
    QTest::newRow("mode 000: a box at start, the file kept as it is") << 0 << false;
}

void SettingsFileEndToEndTest::unreadableFileIsReportedAndLeftAlone() {
    QFETCH(int, mode);
    QFETCH(bool, readable);
    DesktopSession session;
    session.startWindowManager();
    // As a user, whom the permissions bind as they do not bind root.
    if (::geteuid() == 0) {
        session.runProgramsAs(kNobody);
    }
    const QByteArray saved = "[FONT]\ncolor=255\n";
    QVERIFY(session.writeSettingsFile(saved));
    const QByteArray settings = QFile::encodeName(session.settingsFile());
    QVERIFY(::chmod(settings.constData(), static_cast<mode_t>(mode)) == 0);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    QVERIFY(!session.waitForWindow().isEmpty());

    ProgramWindows windows;
    if (readable) {
        windows = WindowsOf(session);
        QTRY_COMPARE_WITH_TIMEOUT(Swatch(session, windows.main), QColor(255, 0, 0), 5000);
        QCOMPARE(WindowsOf(session).boxes, QStringList());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT((windows = WindowsOf(session)).boxes.size(), 1, 5000);
        QVERIFY(!windows.main.isEmpty());
        Dismiss(session, windows.boxes.front());
        QTRY_COMPARE_WITH_TIMEOUT(WindowsOf(session).boxes.size(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(Swatch(session, windows.main), QColor(0, 255, 0), 5000);
    }

    SendClose(session, windows.main);
    QVERIFY(session.program().waitForFinished(10000));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 0);
    struct stat after {};
    QVERIFY(::stat(settings.constData(), &after) == 0);
    QCOMPARE(int(after.st_mode & 07777), mode);
    if (readable) {
        const QByteArray written = FileBytes(session.settingsFile());
        QVERIFY2(written.startsWith("[FONT]\ncolor=255\n") && written.contains("FullStr=1\n") &&
                     written.contains("mode=1\n"),
                 written.constData());
    } else {
        QCOMPARE(FileBytes(session.settingsFile()), saved);
    }
}

void SettingsFileEndToEndTest::unwritableFileIsReportedOnceThenTheWindowCloses() {
    DesktopSession session;
    session.startWindowManager();
    const QByteArray saved = "[FONT]\ncolor=16711680\n";
    QVERIFY(session.writeSettingsFile(saved));
    QVERIFY(::chmod(QFile::encodeName(session.settingsFile()).constData(), 0444) == 0);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    QVERIFY(!session.waitForWindow().isEmpty());
    const ProgramWindows started = WindowsOf(session);
    QCOMPARE(started.boxes, QStringList());

    SendClose(session, started.main);
    ProgramWindows closing;
    QTRY_COMPARE_WITH_TIMEOUT((closing = WindowsOf(session)).boxes.size(), 1, 5000);
    QCOMPARE(session.program().state(), QProcess::Running); // until the user has read it
    Dismiss(session, closing.boxes.front());
    QVERIFY2(session.program().waitForFinished(10000), "the window stayed open");
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.program().exitCode(), 1);
    QCOMPARE(FileBytes(session.settingsFile()), saved);
}

QTEST_GUILESS_MAIN(SettingsFileEndToEndTest)
#include "tst_e2e_settings_file.moc"
