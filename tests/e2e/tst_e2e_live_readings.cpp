// The real program under a virtual X desktop with the live readings of a machine of 2,000
// inputs, one of which hangs, under a limit of 1,024 open files: the window must come up,
// answer, and close with its choices saved. The machine is shown to libsensors in a private
// mount namespace (root, or user namespaces; skipped elsewhere).

#include "DesktopSession.h"
#include "ScreenPixels.h"
#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"

#include <QTest>

#include <csignal>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvatine::testing;

class LiveReadingsEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aGreatManyReadingsAndOneThatHangsNeverStopTheWindow();
    void cleanupTestCase();

private:
    QTemporaryDir machine_;
    QString gate_;
    pid_t helper_ = -1;
};

void LiveReadingsEndToEndTest::initTestCase() {
    const std::filesystem::path root = machine_.path().toStdString();
    for (int chip = 0; chip < 20; ++chip) {
        const auto dir = root / "sys/class/hwmon" / ("hwmon" + std::to_string(chip));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "name") << "acme" << chip << '\n';
        for (int input = 1; input <= 100; ++input) {
            std::ofstream(dir / ("temp" + std::to_string(input) + "_input"))
                << 30000 + input * 100 << '\n';
        }
    }
    const auto slow = root / "sys/class/hwmon/hwmon99";
    std::filesystem::create_directories(slow);
    std::ofstream(slow / "name") << "slowbus\n";
    std::ofstream(slow / "temp1_input") << "0\n";
    // The attribute that hangs: a FUSE file whose reads wait for a gate that never opens
    // while the program runs.
    gate_ = machine_.filePath("gate");
    const std::string file = (slow / "temp1_input").string();
    helper_ = fork();
    QVERIFY(helper_ >= 0);
    if (helper_ == 0) {
        execl(CORVATINE_BLOCKING_FILE, CORVATINE_BLOCKING_FILE, gate_.toLocal8Bit().constData(),
              file.c_str(), nullptr);
        _exit(127);
    }
    struct stat over {};
    struct stat parent {};
    for (int i = 0; i < 500; ++i) {
        if (::stat(file.c_str(), &over) == 0 && ::stat(slow.c_str(), &parent) == 0 &&
            over.st_dev != parent.st_dev) {
            break;
        }
        QThread::msleep(10);
    }
    if (over.st_dev == parent.st_dev) {
        QSKIP("no FUSE here");
    }
    std::string error;
    if (!corvatine::ShowMachineTree(root, error)) {
        QSKIP(qPrintable("no private mount namespace here: " + QString::fromStdString(error)));
    }
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &limit) == 0);
}

void LiveReadingsEndToEndTest::aGreatManyReadingsAndOneThatHangsNeverStopTheWindow() {
    DesktopSession session;
    // Every reading the machine has, the one that hangs first; listing them reads none.
    QStringList ids;
    {
        const corvatine::LiveSensors sensors(
            corvatine::OpenLibsensors(corvatine::SensorsConfigFiles("/etc", {})), "/");
        for (const corvatine::LiveSensorInfo& info : sensors.List()) {
            if (info.chip.starts_with("slowbus")) {
                ids.prepend(QString::fromStdString(info.id));
            } else if (info.chip != "system") {
                ids.append(QString::fromStdString(info.id));
            }
        }
    }
    QCOMPARE(ids.size(), 2001);
    QVERIFY(session.writeSettingsFile("[SENSORS]\r\nshow=" + ids.join(',').toLatin1() + "\r\n"));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;
    const QImage graph = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 0, 176, 132), IsGreenText) > 80;
    });
    graph.save(session.home() + "/graph.png");
    QVERIFY(CountPixels(graph, QRect(0, 0, 176, 132), IsGreenText) > 80);

    // The window answers: text mode, white labels on black, comes up at a click.
    const QImage text = ClickTextMode(session, window);
    text.save(session.home() + "/text.png");
    QVERIFY(CountPixels(text, QRect(1, 1, 175, 131), IsBlack) > 175 * 60);
    QVERIFY(CountPixels(text, QRect(10, 6, 166, 40), IsWhite) > 30);

    // The close completes, the read still hanging, and keeps the run's choice. The kernel
    // lets the process go only once that read comes back, as it does with a slow bus.
    session.program().terminate();
    for (int i = 0; i < 100 && SettingsLine(session.settingsFile(), "mode").isEmpty(); ++i) {
        QThread::msleep(100);
    }
    // Text mode: graph mode off, where it starts on.
    QCOMPARE(SettingsLine(session.settingsFile(), "mode"), QByteArray("mode=0"));
    QFile(gate_).open(QIODevice::WriteOnly);
    QVERIFY(session.program().waitForFinished(10000));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
}

void LiveReadingsEndToEndTest::cleanupTestCase() {
    if (helper_ > 0) {
        QFile(gate_).open(QIODevice::WriteOnly);
        ::kill(helper_, SIGTERM);
        int status = 0;
        ::waitpid(helper_, &status, 0);
    }
}

QTEST_GUILESS_MAIN(LiveReadingsEndToEndTest)
#include "tst_e2e_live_readings.moc"
