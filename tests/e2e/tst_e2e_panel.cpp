// The real program on a virtual X desktop with a USB panel, emulated on a pseudo-terminal,
// named in settings.ini: the panel shows what the window's screen shows, scaled and placed
// (graph mode, text mode, Clear, STOP, the clock),
// is fed only the rectangles that change, and is blanked when the program ends.

#include "DesktopSession.h"
#include "PanelEmulator.h"
#include "ScreenPixels.h"

#include <QTest>

#include <algorithm>
#include <climits>
#include <functional>

using namespace corvatine::testing;
using corvatine::panel::Protocol;

namespace {

const QByteArray kReadings = kNoReadings + "\"VTEMP1CPU\"=\"45\"\r\n"
                                           "\"VFAN1CPU\"=\"2100\"\r\n"
                                           "\"VVOLT1CPU Core\"=\"1.21\"\r\n";

/// What the panel should show of the window's screen: its 5-6-5 pixels, `scale` times
/// larger at (left, top) of a `width` × `height` panel, turned half round when `turned`.
std::vector<std::uint16_t> PanelOfScreen(const QImage& screen, unsigned width, unsigned height,
                                         unsigned scale, unsigned left, unsigned top, bool turned) {
    std::vector<std::uint16_t> pixels(std::size_t{width} * height, 0);
    for (unsigned y = 0; y < 132 * scale; ++y) {
        for (unsigned x = 0; x < 176 * scale; ++x) {
            const QRgb pixel =
                screen.pixel(static_cast<int>(x / scale), static_cast<int>(y / scale));
            const auto value = static_cast<std::uint16_t>(
                ((qRed(pixel) >> 3) << 11) | ((qGreen(pixel) >> 2) << 5) | (qBlue(pixel) >> 3));
            unsigned px = left + x;
            unsigned py = top + y;
            if (turned) {
                px = width - 1 - px;
                py = height - 1 - py;
            }
            pixels[std::size_t{py} * width + px] = value;
        }
    }
    return pixels;
}

std::size_t Mismatches(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wrong += a[i] != b[i] ? 1 : 0;
    }
    return wrong;
}

struct Layout {
    unsigned width;
    unsigned height;
    unsigned scale;
    unsigned left;
    unsigned top;
    bool turned;
};

/// Screen and panel side by side until they agree (a tick may fall between the screenshot
/// and the look at the panel): the fewest mismatches seen.
std::size_t FewestMismatches(DesktopSession& session, const QRect& client,
                             const PanelEmulator& panel, const Layout& layout,
                             const std::function<bool(const QImage&)>& ready) {
    std::size_t fewest = std::size_t{layout.width} * layout.height;
    for (const QDeadlineTimer deadline(kLongWaitMs); fewest > 0 && !deadline.hasExpired();) {
        const QImage screen = session.screenshot().copy(client).copy(0, 0, 176, 132);
        if (ready(screen)) {
            fewest = std::min(
                fewest, Mismatches(panel.state().pixels,
                                   PanelOfScreen(screen, layout.width, layout.height, layout.scale,
                                                 layout.left, layout.top, layout.turned)));
        }
        if (fewest > 0) {
            QThread::msleep(150);
        }
    }
    return fewest;
}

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

struct Change {
    /// Pixels that differ.
    std::size_t pixels = 0;
    /// The pixels of the box around them.
    std::size_t box = 0;
};

/// Where two pictures of a panel `width` pixels wide differ.
Change ChangeBetween(const std::vector<std::uint16_t>& before,
                     const std::vector<std::uint16_t>& after, unsigned width) {
    unsigned left = width, right = 0, top = UINT_MAX, bottom = 0;
    std::size_t pixels = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (before[i] != after[i]) {
            ++pixels;
            const auto x = static_cast<unsigned>(i % width);
            const auto y = static_cast<unsigned>(i / width);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return {pixels, top == UINT_MAX ? 0 : std::size_t{right - left + 1} * (bottom - top + 1)};
}

} // namespace

Q_DECLARE_METATYPE(Layout)

class EndToEndPanelTest : public QObject {
    Q_OBJECT
private slots:
    void panelShowsTheScreen_data();
    void panelShowsTheScreen();
    void clockTicksSendOnlyWhatChanged();
};

void EndToEndPanelTest::panelShowsTheScreen_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<Layout>("layout");
    QTest::newRow("protocol A, landscape, found by its hello")
        << static_cast<int>(Protocol::A) << QByteArray("at-exit=black\r\n")
        << Layout{480, 320, 2, 64, 28, false};
    QTest::newRow("protocol B, reverse portrait")
        << static_cast<int>(Protocol::B)
        << QByteArray("panel=b\r\norientation=reverse-portrait\r\nat-exit=black\r\n")
        << Layout{320, 480, 1, 72, 174, true};
}

void EndToEndPanelTest::panelShowsTheScreen() {
    QFETCH(int, protocol);
    QFETCH(QByteArray, keys);
    QFETCH(Layout, layout);
    PanelEmulator panel(static_cast<Protocol>(protocol));
    DesktopSession session;
    QVERIFY(session.writeSettingsFile(
        "[OUTPUT]\r\ndevice=" + QByteArray::fromStdString(panel.port()) + "\r\n" + keys));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = MainWindow(session);
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;

    QCOMPARE(FewestMismatches(session, client, panel, layout,
                              [](const QImage& screen) {
                                  return CountPixels(screen, screen.rect(), IsGreenText) > 100;
                              }),
             std::size_t{0});
    session.click(window, QPoint(14, 176)); // "Text Mode"
    QCOMPARE(FewestMismatches(session, client, panel, layout,
                              [](const QImage& screen) {
                                  return CountPixels(screen, screen.rect(), IsWhite) > 100 &&
                                         CountPixels(screen, screen.rect(), IsGreenText) == 0;
                              }),
             std::size_t{0});
    session.click(window, QPoint(136, 292)); // "Clear": the grey ramp under the lines
    QCOMPARE(FewestMismatches(session, client, panel, layout,
                              [](const QImage& screen) {
                                  return screen.pixelColor(170, 125) == QColor(7, 7, 7);
                              }),
             std::size_t{0});
    // STOP freezes the screen, and the panel with it.
    session.click(window, QPoint(40, 200));
    QTest::qWait(2500);
    QCOMPARE(FewestMismatches(session, client, panel, layout, [](const QImage&) { return true; }),
             std::size_t{0});
    QVERIFY(WindowsOf(session).boxes.isEmpty());
    QCOMPARE(panel.state().faults, std::size_t{0});

    // The end of the session blanks the panel.
    QVERIFY(session.stopProgram());
    const std::vector<std::uint16_t> black(std::size_t{layout.width} * layout.height, 0);
    QTRY_VERIFY_WITH_TIMEOUT(panel.state().pixels == black, 2000);
}

void EndToEndPanelTest::clockTicksSendOnlyWhatChanged() {
    PanelEmulator panel(Protocol::A);
    DesktopSession session;
    QVERIFY(
        session.writeSettingsFile("[OUTPUT]\r\ndevice=" + QByteArray::fromStdString(panel.port()) +
                                  "\r\npanel=a\r\nat-exit=off\r\n"));
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kNoReadings); // the clock
    const QString window = MainWindow(session);
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect client = session.geometry(window).rect;
    const Layout layout{480, 320, 2, 64, 28, false};
    QCOMPARE(FewestMismatches(session, client, panel, layout,
                              [](const QImage& screen) {
                                  return CountPixels(screen, screen.rect(), IsSilver) > 100;
                              }),
             std::size_t{0});

    // Each change of the panel, as the seconds go by, cost about the box around the pixels
    // that changed, never the whole panel again.
    const std::size_t whole = 6 + 2 * 480 * 320;
    PanelEmulator::State before = panel.state();
    int changes = 0;
    for (const QDeadlineTimer deadline(8000); changes < 3 && !deadline.hasExpired();) {
        QThread::msleep(30);
        const PanelEmulator::State after = panel.state();
        if (after.pixels == before.pixels || after.bytes != panel.state().bytes) {
            continue; // unchanged, or still coming in
        }
        const std::size_t bytes = after.bytes - before.bytes;
        const Change change = ChangeBetween(before.pixels, after.pixels, 480);
        // Every changed pixel, and no more than the box around them with a few headers.
        QVERIFY2(bytes >= 2 * change.pixels && bytes <= 2 * change.box + 6 * 32,
                 qPrintable(QString("%1 bytes for %2 changed pixels in a box of %3")
                                .arg(bytes)
                                .arg(change.pixels)
                                .arg(change.box)));
        QVERIFY(bytes * 10 < whole);
        before = after;
        ++changes;
    }
    QVERIFY(changes >= 2);
    QVERIFY(session.stopProgram());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.state().screenOn, 2000);
}

QTEST_GUILESS_MAIN(EndToEndPanelTest)
#include "tst_e2e_panel.moc"
