// The real program under a virtual X desktop, showing ten readings of a fixture machine whose
// reads hang: on a file system that ignores the kernel's interrupts (the reader stays,
// unkillable, as on a driver stuck in the hardware) and on one that honours them. Closed, it
// must end within a second either way. The machine is shown to libsensors in a private mount
// namespace (root, or user namespaces; skipped elsewhere).

#include "../HangingFile.h"
#include "DesktopSession.h"
#include "ScreenPixels.h"
#include "sensors/MachineTree.h"

#include <QElapsedTimer>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

using namespace corvatine::testing;
namespace fs = std::filesystem;

namespace {

/// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:")) {
                if (std::stoi(line.substr(5)) == parent) {
                    children.push_back(std::stoi(entry.path().filename().string()));
                }
                break;
            }
        }
    }
    return children;
}

/// Waits a while for `pid` to end (it is no child of this process: someone else reaps it).
bool WaitUntilGone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string state;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("State:")) {
                state = line;
            }
        }
        if (state.empty() || state.find('Z') != std::string::npos) {
            return true;
        }
        QThread::msleep(10);
    }
    return false;
}

} // namespace

class HungReadsEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void theCloseEndsWithinASecondWhileTenReadsHang_data();
    void theCloseEndsWithinASecondWhileTenReadsHang();
};

void HungReadsEndToEndTest::theCloseEndsWithinASecondWhileTenReadsHang_data() {
    QTest::addColumn<bool>("honoured");
    QTest::newRow("interrupts ignored") << false;
    QTest::newRow("interrupts honoured") << true;
}

void HungReadsEndToEndTest::theCloseEndsWithinASecondWhileTenReadsHang() {
    QFETCH(bool, honoured);
    const auto gone = [](pid_t pid) { return ::kill(pid, 0) != 0; };
    QTemporaryDir scratch;
    const fs::path root = fs::path(scratch.path().toStdString()) / "machine";
    fs::copy(fs::path(CORVATINE_TEST_DATA) / "hwmon/desktop", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path board = fs::canonical(root / "sys/class/hwmon/hwmon3");
    const fs::path cpu = fs::canonical(root / "sys/class/hwmon/hwmon2");
    std::vector<std::unique_ptr<HangingFile>> hanging;
    for (const fs::path& file :
         {board / "in0_input", board / "in1_input", board / "in2_input", board / "in3_input",
          board / "in4_input", board / "temp1_input", board / "temp2_input", board / "temp3_input",
          board / "temp7_input", cpu / "temp5_input"}) {
        hanging.push_back(std::make_unique<HangingFile>(
            CORVATINE_BLOCKING_FILE, file, fs::path(scratch.path().toStdString()) / "gate",
            honoured ? HangingFile::Interrupts::Honoured : HangingFile::Interrupts::Ignored));
        if (!hanging.back()->Mounted()) {
            QSKIP("no FUSE here");
        }
    }
    std::string error;
    if (!corvatine::ShowMachineTree(root, error)) {
        QSKIP(qPrintable("no private mount namespace here: " + QString::fromStdString(error)));
    }

    DesktopSession session;
    QVERIFY(session.writeSettingsFile("[SENSORS]\r\nshow=TCPU,IN0,IN1,IN2,IN3,IN4,SYSTIN,CPUTIN,"
                                      "AUXTI0,PECIA0,CORE3\r\n"));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "the window never showed");
    // The readings are in the hardware by now, in the reading process.
    QThread::msleep(1500);
    const std::vector<pid_t> readers =
        ChildrenOf(static_cast<pid_t>(session.program().processId()));
    QCOMPARE(readers.size(), std::size_t{1});

    QElapsedTimer closing;
    closing.start();
    session.program().terminate();
    const bool ended = session.program().waitForFinished(1000);
    const qint64 took = closing.elapsed();
    // Killed, a process in a read that ignores interrupts stays until the read comes back.
    const bool readerStayed = !gone(readers.front());
    for (auto& file : hanging) {
        file->LetGo();
    }
    if (!honoured) {
        QVERIFY(readerStayed);
    }
    if (!ended) {
        session.program().waitForFinished(10000);
    }
    QVERIFY2(ended, qPrintable(QString("the program ended %1 ms after its close").arg(took)));
    qInfo("the program ended %lld ms after its close", static_cast<long long>(took));
    QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
    // The reading process was left behind, to end once its reads come back.
    QVERIFY(WaitUntilGone(readers.front()));
}

QTEST_GUILESS_MAIN(HungReadsEndToEndTest)
#include "tst_e2e_hung_reads.moc"
