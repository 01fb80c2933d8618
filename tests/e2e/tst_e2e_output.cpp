// The real program on a virtual X desktop with an output device set in settings.ini: the
// frame file it writes holds what the screen shows.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
    for (int attempt = 0; attempt < 15 && fewest > 0; ++attempt) {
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

QStringList ErrorBoxes(DesktopSession& session) {
    QStringList boxes;
    for (const QString& window : session.windows("^Corvatine$")) {
        if (session.geometry(window).rect.size() != QSize(176, 315)) {
            boxes.append(window);
        }
    }
    return boxes;
}

QString MainWindow(DesktopSession& session) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (const QString& window : session.windows("^Corvatine$")) {
            if (session.geometry(window).rect.size() == QSize(176, 315)) {
                return window;
            }
        }
        QThread::msleep(100);
    }
    return {};
}

} // namespace

class EndToEndOutputTest : public QObject {
    Q_OBJECT
private slots:
    void frameFileIsTheScreenInBothModes();
    void missingDeviceIsReportedOnceThenFramesAppear();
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

QTEST_GUILESS_MAIN(EndToEndOutputTest)
#include "tst_e2e_output.moc"
