// The real program under a virtual X desktop, its readings past their thresholds drawn in the
// warning and critical colours, checked by screenshot as a user would see them.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QSaveFile>
#include <QTest>

using namespace corvatine::testing;

namespace {

/// Amber, the default warning colour, and red, the default critical one, antialiased.
bool IsAmberText(QColor c) {
    return c.red() > 200 && c.green() > 140 && c.green() < 230 && c.blue() < 80;
}
bool IsRedText(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool IsAmberOrRed(QColor c) { return IsAmberText(c) || IsRedText(c); }

QByteArray Hive(const QByteArray& cpu, const QByteArray& gpu) {
    return kNoReadings + "\"Value.TCPU\"=\"" + cpu + "\"\r\n" + "\"Value.TGPU\"=\"" + gpu +
           "\"\r\n" + "\"Value.FCPU\"=\"1875 RPM\"\r\n";
}

const QByteArray kSettings = "[FONT]\r\nFullStr=0\r\n"
                             "[SENSORS]\r\n"
                             "warning.TCPU=80\r\ncritical.TCPU=90\r\n"
                             "warning.TGPU=80\r\ncritical.TGPU=90\r\n";

QRect Line(int index) { return QRect(0, 20 * index, 176, 22); }

} // namespace

class ColoursEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void readingsPastTheirThresholdsInAmberAndRed();
};

void ColoursEndToEndTest::readingsPastTheirThresholdsInAmberAndRed() {
    DesktopSession session;
    QVERIFY(session.writeSettingsFile(kSettings));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, Hive("85 C", "95 C"));
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;
    // The publishing program rewrites its file with new readings.
    const auto publish = [&](const QByteArray& hive) {
        QSaveFile file(session.home() + "/config/corvatine/HKEY_CURRENT_USER.reg");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hive);
        QVERIFY(file.commit());
    };

    const QImage coloured = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, Line(0), IsAmberText) > 40 && CountPixels(w, Line(1), IsRedText) > 40;
    });
    coloured.save(session.home() + "/coloured.png");
    // Past warning in amber, past critical in red, the fan below any threshold in green.
    QVERIFY(CountPixels(coloured, Line(0), IsAmberText) > 40);
    QCOMPARE(CountPixels(coloured, Line(0), IsRedText), 0);
    QCOMPARE(CountPixels(coloured, Line(0), IsGreenText), 0);
    QVERIFY(CountPixels(coloured, Line(1), IsRedText) > 40);
    QCOMPARE(CountPixels(coloured, Line(1), IsAmberText), 0);
    QVERIFY(CountPixels(coloured, Line(2), IsGreenText) > 40);
    QCOMPARE(CountPixels(coloured, Line(2), IsAmberOrRed), 0);

    // Back just under the warning line the CPU stays amber; the GPU, well back, turns green in
    // the same tick.
    publish(Hive("79 C", "70 C"));
    const QImage wavering = WaitForScreen(
        session, client, [](const QImage& w) { return CountPixels(w, Line(1), IsGreenText) > 40; });
    wavering.save(session.home() + "/wavering.png");
    QVERIFY(CountPixels(wavering, Line(1), IsGreenText) > 40);
    QCOMPARE(CountPixels(wavering, Line(1), IsAmberOrRed), 0);
    QVERIFY(CountPixels(wavering, Line(0), IsAmberText) > 40);

    publish(Hive("70 C", "70 C"));
    const QImage back = WaitForScreen(
        session, client, [](const QImage& w) { return CountPixels(w, Line(0), IsGreenText) > 40; });
    QCOMPARE(CountPixels(back, QRect(0, 0, 176, 132), IsAmberOrRed), 0);

    // Text mode keeps its white labels and marks the reading past critical.
    publish(Hive("95 C", "70 C"));
    QVERIFY(!WaitForScreen(session, client, [](const QImage& w) {
                 return CountPixels(w, Line(0), IsRedText) > 40;
             }).isNull());
    const QImage text = ClickTextMode(session, window);
    text.save(session.home() + "/text.png");
    QCOMPARE(CountPixels(text, QRect(0, 0, 176, 132), IsAmberOrRed), 0);
    // Without the identifiers, a line's first character is its mark or a blank.
    const auto firstCharacter = [](int label) { return QRect(10, 6 + 20 * label, 12, 22); };
    QVERIFY(CountPixels(text, firstCharacter(0), IsWhite) > 5);
    QCOMPARE(CountPixels(text, firstCharacter(1), IsWhite), 0);
    QVERIFY(CountPixels(text, QRect(60, 26, 116, 22), IsWhite) > 30); // the GPU's number
}

QTEST_GUILESS_MAIN(ColoursEndToEndTest)
#include "tst_e2e_colours.moc"
