// The readings dialog on the real program, as a person uses it: a right-click on the screen,
// the keyboard in the dialog, and what the screen and settings.ini show after.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QFile>
#include <QTest>

using namespace corvatine::testing;

namespace {

const QByteArray kReadings = kNoReadings + "\"Value.TCPU\"=\"41\"\r\n"
                                           "\"Label.TCPU\"=\"CPU\"\r\n"
                                           "\"Value.FCPU\"=\"1875\"\r\n"
                                           "\"Value.VCPU\"=\"1.21\"\r\n"
                                           "\"Label.VCPU\"=\"CPU Core\"\r\n";

/// What the screen must show once the voltage is renamed and moved up and the fan unticked.
const QByteArray kChosenReadings = kNoReadings + "\"Value.CPUVOL\"=\"1.21\"\r\n"
                                                 "\"Value.TCPU\"=\"41\"\r\n";

const QRect kScreen(0, 0, 176, 132);

QByteArray FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ReadingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void chooseRenameOrderAndThresholdThenOk();
    void cancelChangesNothing();

private:
    /// Opens the dialog from the screen's menu; its window.
    static QString openDialog(DesktopSession& session, const QString& window) {
        session.click(window, QPoint(88, 100), 3);
        QTest::qWait(500);
        session.xdotool({"key", "--delay", "100", "Down", "Return"});
        return session.waitForWindow(QStringLiteral("^Readings$"));
    }
    static void keys(DesktopSession& session, const QStringList& keys) {
        session.xdotool(QStringList{"key", "--delay", "120"} + keys);
    }
    static void type(DesktopSession& session, const QString& text) {
        session.xdotool({"type", "--delay", "60", text});
    }
};

void ReadingsDialogTest::chooseRenameOrderAndThresholdThenOk() {
    DesktopSession session;
    QVERIFY(session.writeSettingsFile("[FONT]\nFullStr=1\n"));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    const QRect client = session.geometry(window).rect;
    const QImage before = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 40, 176, 22), IsGreenText) > 40;
    });
    QVERIFY(CountPixels(before, QRect(0, 40, 176, 22), IsGreenText) > 40); // three lines

    const QString dialog = openDialog(session, window);
    QVERIFY2(!dialog.isEmpty(), "the readings dialog never showed");
    // Rows: TCPU, FCPU, VCPU; the first row's check box is current.
    keys(session, {"Down", "space"});          // untick the fan
    keys(session, {"Down", "alt+u", "alt+u"}); // the voltage to the top
    keys(session, {"Right", "F2", "ctrl+a"});  // its name
    type(session, "CPUVOLTS");
    keys(session, {"Return", "Down", "Right", "Right", "Right", "Right", "F2", "ctrl+a"});
    type(session, "60"); // the CPU's warning threshold
    keys(session, {"Return"});
    QTest::qWait(300);
    keys(session, {"Return"}); // OK
    QTRY_VERIFY_WITH_TIMEOUT(session.windows(QStringLiteral("^Readings$")).isEmpty(), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(FileText(session.settingsFile()),
                              QByteArray("[FONT]\nFullStr=1\n"
                                         "\n[SENSORS]\n"
                                         "show=VCPU,TCPU\n"
                                         "name.VCPU=CPUVOL\nwarning.VCPU=\ncritical.VCPU=\n"
                                         "name.TCPU=\nwarning.TCPU=60\ncritical.TCPU=\n"),
                              5000);
    QTest::qWait(1500); // a tick draws the choice
    const QImage chosen = session.screenshot().copy(client).copy(kScreen);
    chosen.save(session.home() + "/chosen.png");
    QCOMPARE(CountPixels(chosen, QRect(0, 44, 176, 88), IsGreenText), 0); // two lines only

    // The same screen as a publisher that gives those two readings under those names.
    QVERIFY(session.stopProgram());
    QVERIFY(session.writeSettingsFile("[FONT]\nFullStr=1\n"));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kChosenReadings);
    const QString expectedWindow = session.waitForWindow();
    QVERIFY(!expectedWindow.isEmpty());
    const QImage expected =
        WaitForScreen(session, session.geometry(expectedWindow).rect, [](const QImage& w) {
            return CountPixels(w, QRect(0, 20, 176, 22), IsGreenText) > 40;
        }).copy(kScreen);
    expected.save(session.home() + "/expected.png");
    QCOMPARE(chosen, expected);
}

void ReadingsDialogTest::cancelChangesNothing() {
    DesktopSession session;
    const QByteArray settings = "[SENSORS]\nshow=FCPU\n";
    QVERIFY(session.writeSettingsFile(settings));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    const QRect client = session.geometry(window).rect;
    const QImage before = WaitForScreen(session, client, [](const QImage& w) {
                              return CountPixels(w, QRect(0, 0, 176, 22), IsGreenText) > 40;
                          }).copy(kScreen);

    const QString dialog = openDialog(session, window);
    QVERIFY2(!dialog.isEmpty(), "the readings dialog never showed");
    keys(session, {"space", "Down", "space", "Right", "F2", "ctrl+a"});
    type(session, "XX");
    keys(session, {"Return", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(session.windows(QStringLiteral("^Readings$")).isEmpty(), 10000);
    QTest::qWait(1500);
    QCOMPARE(session.screenshot().copy(client).copy(kScreen), before);
    QCOMPARE(FileText(session.settingsFile()), settings);
}

QTEST_GUILESS_MAIN(ReadingsDialogTest)
#include "tst_e2e_readings_dialog.moc"
