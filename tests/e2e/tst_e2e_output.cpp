// The real program on a virtual X desktop with an output device set in settings.ini: the
// frame file it writes holds what the screen shows.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <functional>

using namespace corvatine::testing;

namespace {

const QByteArray kReadings = kNoReadings + "\"VTEMP1CPU\"=\"45\"\r\n"
                                           "\"VFAN1CPU\"=\"2100\"\r\n"
                                           "\"VVOLT1CPU Core\"=\"1.21\"\r\n";

constexpr int kFrameBytes = 176 * 132 * 2;

void WriteSettings(DesktopSession& session, const QString& device) {
    QVERIFY(session.writeSettingsFile("[OUTPUT]\r\ndevice=" + device.toUtf8() + "\r\n"));
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// How many of the screen's pixels the frame holds otherwise than 5-6-5 rounding of them.
int Mismatches(const QByteArray& frame, const QImage& screen) {
    if (frame.size() != kFrameBytes) {
        return 176 * 132;
    }
    int wrong = 0;
    for (int y = 0; y < 132; ++y) {
        for (int x = 0; x < 176; ++x) {
            const QRgb pixel = screen.pixel(x, y);
            const int expected =
                ((qRed(pixel) >> 3) << 11) | ((qGreen(pixel) >> 2) << 5) | (qBlue(pixel) >> 3);
            const int at = ((131 - y) * 176 + x) * 2; // bottom row first, little-endian
            const int stored = static_cast<std::uint8_t>(frame[at]) |
                               (static_cast<std::uint8_t>(frame[at + 1]) << 8);
            wrong += stored != expected ? 1 : 0;
        }
    }
    return wrong;
}

/// Screen and frame file side by side until they agree (a tick may fall between taking the
/// one and reading the other): the fewest mismatches seen.
int FewestMismatches(DesktopSession& session, const QRect& client, const QString& frameFile,
                     const std::function<bool(const QImage&)>& ready) {
    int fewest = 176 * 132;
    for (const QDeadlineTimer deadline(kLongWaitMs); fewest > 0 && !deadline.hasExpired();) {
        const QImage screen = session.screenshot().copy(client).copy(0, 0, 176, 132);
        if (ready(screen)) {
            fewest = std::min(fewest, Mismatches(ReadFile(frameFile), screen));
        }
        if (fewest > 0) {
            QThread::msleep(150);
        }
    }
    return fewest;
}

QStringList ErrorBoxes(DesktopSession& session) { return WindowsOf(session).boxes; }

/// Gives the program's window time for a few ticks of the display.
void LetTicksPass() { QTest::qWait(2500); }

QString MainWindow(DesktopSession& session) {
    const QDeadlineTimer deadline(kLongWaitMs);
    for (;;) {
        const QString window = WindowsOf(session).main;
        if (!window.isEmpty() || deadline.hasExpired()) {
            return window;
        }
        QThread::msleep(100);
    }
}

} // namespace

class EndToEndOutputTest : public QObject {
    Q_OBJECT
private slots:
    void frameFileIsTheScreenInBothModes();
    void missingDeviceIsReportedOnceThenFramesAppear();
    void usersFileIsNeverTakenOver();
    void plantedSpareLinkLeavesItsTargetAlone();
    void pipeAsDeviceNeverStopsTheStart();
    void pipeInPlaceOfTheFrameFileNeverStopsTheWindow();
};

void EndToEndOutputTest::frameFileIsTheScreenInBothModes() {
    DesktopSession session;
    const QString frameFile = session.home() + "/screen.raw";
    WriteSettings(session, frameFile);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = MainWindow(session);
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;

    const int graph = FewestMismatches(session, client, frameFile, [](const QImage& screen) {
        return CountPixels(screen, screen.rect(), IsGreenText) > 100;
    });
    QCOMPARE(graph, 0);
    QCOMPARE(ReadFile(frameFile).size(), kFrameBytes);

    session.click(window, QPoint(14, 176)); // "Text Mode"
    const int text = FewestMismatches(session, client, frameFile, [](const QImage& screen) {
        return CountPixels(screen, screen.rect(), IsWhite) > 100 &&
               CountPixels(screen, screen.rect(), IsGreenText) == 0;
    });
    QCOMPARE(text, 0);
    QVERIFY(ErrorBoxes(session).isEmpty());
    // Beside the frame file only the spare it takes turns with.
    QCOMPARE(QDir(session.home()).entryList({"*screen.raw*"}, QDir::Files | QDir::Hidden),
             (QStringList{".screen.raw.spare", "screen.raw"}));
}

void EndToEndOutputTest::missingDeviceIsReportedOnceThenFramesAppear() {
    DesktopSession session;
    const QString directory = session.home() + "/later";
    const QString frameFile = directory + "/screen.raw";
    WriteSettings(session, frameFile);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kNoReadings); // the clock
    const QString window = MainWindow(session);
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;
    QTRY_COMPARE_WITH_TIMEOUT(ErrorBoxes(session).size(), 1, 5000);
    // Out of the way of the screen, which is compared below.
    session.xdotool({"windowmove", ErrorBoxes(session).front(), "0", "0"});

    // The clock goes on under the box, which stays the only one.
    const QRect clockArea(8, 87, 168, 45);
    const QImage before = session.screenshot().copy(client).copy(clockArea);
    QTRY_VERIFY_WITH_TIMEOUT(session.screenshot().copy(client).copy(clockArea) != before, 4000);
    QTest::qWait(1500);
    QCOMPARE(ErrorBoxes(session).size(), 1);
    QVERIFY(!QFile::exists(frameFile));

    QVERIFY(QDir().mkpath(directory));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(frameFile), 4000);
    const int mismatches = FewestMismatches(session, client, frameFile, [](const QImage& screen) {
        return CountPixels(screen, screen.rect(), IsSilver) > 100;
    });
    QCOMPARE(mismatches, 0);
    QCOMPARE(ErrorBoxes(session).size(), 1);
}

void EndToEndOutputTest::usersFileIsNeverTakenOver() {
    DesktopSession session;
    const QString notes = session.home() + "/notes.txt";
    const QByteArray text = "Meeting at ten.\n";
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    WriteSettings(session, notes);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    QVERIFY2(!MainWindow(session).isEmpty(), "the window never showed");
    QTRY_COMPARE_WITH_TIMEOUT(ErrorBoxes(session).size(), 1, 5000);
    QCOMPARE(BoxText(session, ErrorBoxes(session).front()),
             "Unable to write the screen to " + notes +
                 ": it holds 16 bytes, not a frame of 46464, and is left as it is.");

    LetTicksPass();
    QCOMPARE(ReadFile(notes), text);
    QCOMPARE(QDir(session.home()).entryList({"*notes.txt*"}, QDir::Files | QDir::Hidden),
             QStringList{"notes.txt"});
    QCOMPARE(ErrorBoxes(session).size(), 1);
}

void EndToEndOutputTest::plantedSpareLinkLeavesItsTargetAlone() {
    // Another user of a shared directory plants the spare as a link to a file of the user's.
    DesktopSession session;
    const QString directory = session.home() + "/frames";
    QVERIFY(QDir().mkpath(directory));
    const QString victim = session.home() + "/victim.txt";
    const QByteArray text = "Not a frame.\n";
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    const QString spare = directory + "/.screen.raw.spare";
    QVERIFY(QFile::link(victim, spare));
    WriteSettings(session, directory + "/screen.raw");
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    QVERIFY2(!MainWindow(session).isEmpty(), "the window never showed");
    QTRY_COMPARE_WITH_TIMEOUT(ErrorBoxes(session).size(), 1, 5000);
    QCOMPARE(BoxText(session, ErrorBoxes(session).front()),
             "Unable to write the screen to " + spare +
                 ": it is a symbolic link, not a frame file, and is left as it is.");

    LetTicksPass();
    QCOMPARE(ReadFile(victim), text);
    QVERIFY(QFileInfo(spare).isSymLink());
    QVERIFY(!QFile::exists(directory + "/screen.raw"));
}

namespace {

/// A path in shared memory, under /dev/ but no device; empty when the machine has none.
QString SharedMemoryPath(const QString& name) {
    const QString shared = QStringLiteral("/dev/shm");
    if (!QFileInfo(shared).isDir()) {
        return {};
    }
    return shared + "/corvatine-test-" + QString::number(QCoreApplication::applicationPid()) + "-" +
           name;
}

/// Clicks "Text Mode" and gives whether the screen then shows it: black with white labels.
bool AnswersTextModeClick(DesktopSession& session, const QString& window) {
    const QImage text = ClickTextMode(session, window);
    return CountPixels(text, QRect(1, 1, 175, 131), IsBlack) > 175 * 100 &&
           CountPixels(text, QRect(10, 6, 166, 40), IsWhite) > 30;
}

} // namespace

void EndToEndOutputTest::pipeAsDeviceNeverStopsTheStart() {
    // Nobody reads the pipe: opening it to write would wait for ever.
    const QString pipe = SharedMemoryPath("pipe");
    if (pipe.isEmpty()) {
        QSKIP("no /dev/shm on this machine");
    }
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const auto removePipe = qScopeGuard([&] { QFile::remove(pipe); });
    DesktopSession session;
    WriteSettings(session, pipe);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = MainWindow(session);
    QVERIFY2(!window.isEmpty(), "the window never showed");
    QTRY_COMPARE_WITH_TIMEOUT(ErrorBoxes(session).size(), 1, 5000);
    const QString box = ErrorBoxes(session).front();
    QCOMPARE(BoxText(session, box),
             "Unable to write the screen to " + pipe +
                 ": it is a named pipe, not a frame file, and is left as it is.");
    QVERIFY(CloseBox(session, box));
    QVERIFY(AnswersTextModeClick(session, window));
    QVERIFY(ErrorBoxes(session).isEmpty()); // shown once
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
}

void EndToEndOutputTest::pipeInPlaceOfTheFrameFileNeverStopsTheWindow() {
    // A frame file in shared memory, though under /dev/, is a file like any other.
    const QString frameFile = SharedMemoryPath("screen.raw");
    if (frameFile.isEmpty()) {
        QSKIP("no /dev/shm on this machine");
    }
    const QString spare =
        QFileInfo(frameFile).path() + "/." + QFileInfo(frameFile).fileName() + ".spare";
    const QString pipe = frameFile + ".pipe";
    const auto removeFiles = qScopeGuard([&] {
        for (const QString& file : {frameFile, spare, pipe}) {
            QFile::remove(file);
        }
    });
    DesktopSession session;
    WriteSettings(session, frameFile);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = MainWindow(session);
    QVERIFY2(!window.isEmpty(), "the window never showed");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(frameFile).size(), kFrameBytes, 4000);
    QVERIFY(ErrorBoxes(session).isEmpty());

    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QVERIFY(::rename(QFile::encodeName(pipe).constData(),
                     QFile::encodeName(frameFile).constData()) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(ErrorBoxes(session).size(), 1, 5000);
    const QString box = ErrorBoxes(session).front();
    QCOMPARE(BoxText(session, box),
             "Unable to write the screen to " + frameFile +
                 ": it is a named pipe, not a frame file, and is left as it is.");
    QVERIFY(CloseBox(session, box));
    QVERIFY(AnswersTextModeClick(session, window));
    QVERIFY(ErrorBoxes(session).isEmpty());
}

QTEST_GUILESS_MAIN(EndToEndOutputTest)
#include "tst_e2e_output.moc"
