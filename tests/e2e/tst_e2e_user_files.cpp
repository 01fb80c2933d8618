// The real program under a virtual X desktop when the user's files are named pipes: the
// window must come up and keep answering, as a screenshot shows.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QTest>

#include <sys/stat.h>

using namespace corvatine::testing;

namespace {

const QByteArray kReadings = kNoReadings + "\"VTEMP1CPU\"=\"45\"\r\n"
                                           "\"VFAN1CPU\"=\"2100\"\r\n";

} // namespace

class UserFilesEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void namedPipesNeverStopTheWindow();
};

void UserFilesEndToEndTest::namedPipesNeverStopTheWindow() {
    DesktopSession session;
    // No program ever writes into these pipes: opening one to read would wait for ever.
    QVERIFY(QDir().mkpath(session.home() + "/bin"));
    QVERIFY(::mkfifo(QFile::encodeName(session.settingsFile()).constData(), 0600) == 0);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;
    const QImage readings = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 0, 176, 44), IsGreenText) > 80;
    });
    readings.save(session.home() + "/readings.png");
    QVERIFY(CountPixels(readings, QRect(0, 0, 176, 44), IsGreenText) > 80);

    // The publisher's file gives way to a pipe; the next ticks must not wait on it.
    const QString hive = session.home() + "/config/corvatine/HKEY_CURRENT_USER.reg";
    const QString pipe = session.home() + "/config/corvatine/pipe";
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QVERIFY(::rename(QFile::encodeName(pipe).constData(), QFile::encodeName(hive).constData()) ==
            0);
    QThread::msleep(1500);

    const QImage text = ClickTextMode(session, window);
    text.save(session.home() + "/text.png");
    // The screen blacked out, with the labels of the readings, whose values are gone.
    QVERIFY(CountPixels(text, QRect(1, 1, 175, 131), IsBlack) > 175 * 100);
    QVERIFY(CountPixels(text, QRect(10, 6, 166, 40), IsWhite) > 30);
    QCOMPARE(CountPixels(text, QRect(0, 0, 176, 132), IsGreenText), 0);
}

QTEST_GUILESS_MAIN(UserFilesEndToEndTest)
#include "tst_e2e_user_files.moc"
