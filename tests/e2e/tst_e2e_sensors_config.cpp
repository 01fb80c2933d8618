// The real program under a virtual X desktop with the live readings of a fixture machine and
// a user's sensors configuration with an error: the error box names the file and its own
// line once, and the rest of the configuration applies on the screen; a reading chosen by its
// key, by its former identifier or by its screen name shows the same line. The machine is shown
// to libsensors in a private mount namespace (root, or user namespaces; skipped elsewhere).

#include "DesktopSession.h"
#include "ScreenPixels.h"
#include "sensors/MachineTree.h"

#include <QTest>

using namespace corvatine::testing;

class SensorsConfigEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void anErrorIsNamedOnceByItsFileAndLine();
    void aReadingShowsAlikeByKeyAndByFormerIdentifier();

private:
    /// The line the screen shows at its top with `show` as the settings' choice.
    QImage TopLine(const QByteArray& show);
};

void SensorsConfigEndToEndTest::initTestCase() {
    std::string error;
    if (!corvatine::ShowMachineTree(CORVATINE_TEST_DATA "/hwmon/desktop", error)) {
        QSKIP(qPrintable("no private mount namespace here: " + QString::fromStdString(error)));
    }
}

void SensorsConfigEndToEndTest::anErrorIsNamedOnceByItsFileAndLine() {
    DesktopSession session;
    const QString config = session.home() + "/config/corvatine/sensors.conf";
    QVERIFY(QDir().mkpath(QFileInfo(config).path()));
    QFile file(config);
    const QByteArray text = "chip \"nct6798-*\"\n"
                            "  lable fan3 \"Rear\"\n"
                            "  label fan2 \"CPU Fan\"\n";
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    // The fan the configuration names, which only its label makes FCPU.
    QVERIFY(session.writeSettingsFile("[SENSORS]\r\nshow=FCPU\r\n"));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    QTRY_COMPARE_WITH_TIMEOUT(WindowsOf(session).boxes.size(), 1, kLongWaitMs);
    const QString box = WindowsOf(session).boxes.front();
    QCOMPARE(BoxText(session, box), "The sensors configuration has an error: " + config +
                                        ", line 2: Invalid keyword; that line is left out.");
    QVERIFY(CloseBox(session, box));

    // The screen shows the line the configuration made; no box comes back.
    const QString window = WindowsOf(session).main;
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;
    const QImage screen = WaitForScreen(session, client, [](const QImage& shown) {
        return CountPixels(shown, QRect(0, 0, 176, 22), IsGreenText) > 40;
    });
    screen.save(session.home() + "/screen.png");
    QVERIFY(CountPixels(screen, QRect(0, 0, 176, 22), IsGreenText) > 40);
    QTest::qWait(2500);
    QVERIFY(WindowsOf(session).boxes.isEmpty());
    session.program().terminate();
    QVERIFY(session.program().waitForFinished(10000));
}

QImage SensorsConfigEndToEndTest::TopLine(const QByteArray& show) {
    DesktopSession session;
    if (!session.writeSettingsFile("[SENSORS]\r\nshow=" + show + "\r\n")) {
        return {};
    }
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    if (window.isEmpty()) {
        return {};
    }
    const QRect client = session.geometry(window).rect;
    const QRect top(0, 0, 176, 22);
    const auto shown = [&](const QImage& screen) {
        return CountPixels(screen, top, IsGreenText) > 40;
    };
    WaitForScreen(session, client, shown);
    // A tick later: the reading's text, not the first frame's.
    QTest::qWait(1500);
    const QImage screen = WaitForScreen(session, client, shown);
    screen.save(session.home() + "/screen.png");
    session.program().terminate();
    session.program().waitForFinished(10000);
    return screen.copy(top);
}

void SensorsConfigEndToEndTest::aReadingShowsAlikeByKeyAndByFormerIdentifier() {
    const QImage byKey = TopLine("coretemp/temp2");
    QVERIFY(!byKey.isNull());
    QVERIFY(CountPixels(byKey, byKey.rect(), IsGreenText) > 40);
    // The identifier settings named it by before keys, and its screen name.
    QCOMPARE(TopLine("T422ND"), byKey);
    QCOMPARE(TopLine("core0"), byKey);
    // Another core's line looks otherwise.
    QVERIFY(TopLine("coretemp/temp3") != byKey);
}

QTEST_GUILESS_MAIN(SensorsConfigEndToEndTest)
#include "tst_e2e_sensors_config.moc"
