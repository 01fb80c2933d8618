// The real program under a virtual X desktop, checked by screenshot as a user would see it.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace corvatine::testing;

namespace {

const QByteArray kReadings = kNoReadings + "\"VTEMP1CPU\"=\"45\"\r\n"
                                           "\"VFAN1CPU\"=\"2100\"\r\n"
                                           "\"SDATE\"=\"2026-12-22\"\r\n"
                                           "\"VVOLT1CPU Core\"=\"1.21\"\r\n";

const QColor kWindowGrey(160, 160, 164);

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void graphModeShowsReadingsThenClock();
    void showsLiveReadingsWithoutAHiveFile();
    void textModeAndClear();
    void hidesIntoNotificationArea();
    void xfcePanelsStatusNotifierTray();
    void aNotificationAreaThatGoesAway();
    void aNotificationAreaThatComesLater_data();
    void aNotificationAreaThatComesLater();
    void logoDialogPreviewsAndLoadsAPicture();
    void largePictureShowsItsTopLeftCorner();
    void startErrorLiesOverTheCentredWindowAndTheIconStillWorks();
    void readingWithLineBreaksIsOneLine();
};

void EndToEndTest::graphModeShowsReadingsThenClock() {
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const auto geometry = session.geometry(window);
    QCOMPARE(geometry.rect.size(), QSize(176, 315));
    // Centred on the 1280 x 800 desktop.
    QVERIFY(qAbs(geometry.rect.center().x() - 640) <= 2);
    QVERIFY(qAbs(geometry.rect.center().y() - 400) <= 2);

    const QRect lines(0, 0, 176, 80);
    const QImage shot = WaitForScreen(session, geometry.rect, [&](const QImage& w) {
        return CountPixels(w, lines, IsGreenText) > 100;
    });
    shot.save(session.home() + "/graph.png");
    // Three lines of readings in green over the dark start picture.
    QVERIFY(CountPixels(shot, QRect(0, 0, 176, 22), IsGreenText) > 40);
    QVERIFY(CountPixels(shot, QRect(0, 20, 176, 22), IsGreenText) > 40);
    QVERIFY(CountPixels(shot, QRect(0, 40, 176, 22), IsGreenText) > 40);
    QCOMPARE(CountPixels(shot, QRect(0, 64, 176, 68), IsGreenText), 0);
    QVERIFY(CountPixels(shot, QRect(0, 66, 176, 66), [](QColor c) { return c.lightness() < 100; }) >
            176 * 60);
    // The grey window with its controls below the screen.
    QCOMPARE(shot.pixelColor(100, 140), kWindowGrey);
    QCOMPARE(shot.pixelColor(174, 312), kWindowGrey);
    QCOMPARE(shot.pixelColor(162, 152), QColor(0, 255, 0)); // the colour swatch
    for (const QRect control :
         {QRect(8, 144, 89, 17), QRect(8, 216, 161, 21), QRect(104, 248, 65, 25),
          QRect(104, 280, 65, 25), QRect(8, 248, 41, 22)}) {
        QVERIFY2(CountPixels(shot, control, [](QColor c) { return c != kWindowGrey; }) > 20,
                 "a control is missing from the window");
    }

    // Without readings the program shows the clock on its other picture.
    QVERIFY2(session.stopProgram(), "the first start never ended");
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kNoReadings);
    const QString clockWindow = session.waitForWindow();
    QVERIFY(!clockWindow.isEmpty());
    const QImage clock =
        WaitForScreen(session, session.geometry(clockWindow).rect, [](const QImage& w) {
            return CountPixels(w, QRect(0, 0, 176, 132), IsSilver) > 100;
        });
    clock.save(session.home() + "/clock.png");
    QVERIFY(CountPixels(clock, QRect(8, 87, 168, 45), IsSilver) > 100);
    QCOMPARE(CountPixels(clock, QRect(0, 0, 176, 85), IsSilver), 0);
    QCOMPARE(CountPixels(clock, QRect(0, 0, 176, 132), IsGreenText), 0);
}

/// The leftmost column of `shot` in `area` with green text; -1 when there is none.
int LeftmostGreen(const QImage& shot, QRect area) {
    for (int x = area.left(); x <= area.right(); ++x) {
        if (CountPixels(shot, QRect(x, area.top(), 1, area.height()), IsGreenText) > 0) {
            return x;
        }
    }
    return -1;
}

void EndToEndTest::showsLiveReadingsWithoutAHiveFile() {
    DesktopSession session;
    auto startWithSettings = [&session](const QByteArray& settings) {
        if (!session.stopProgram() || !session.writeSettingsFile(settings)) {
            return QRect();
        }
        session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, {});
        const QString window = session.waitForWindow();
        return window.isEmpty() ? QRect() : session.geometry(window).rect;
    };

    // Every machine has /proc: the time, CPU use and memory use at least, not the clock.
    QRect client = startWithSettings({});
    QVERIFY2(!client.isEmpty(), "the window never showed");
    const QImage live = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 40, 176, 22), IsGreenText) > 40;
    });
    live.save(session.home() + "/live.png");
    for (const int top : {0, 20, 40}) {
        QVERIFY2(CountPixels(live, QRect(0, top, 176, 22), IsGreenText) > 40,
                 qPrintable(QString::number(top)));
    }
    QCOMPARE(CountPixels(live, QRect(0, 0, 176, 132), IsSilver), 0);
    // The time first, centred; the next line starts with its identifier at the left edge.
    const int timeStart = LeftmostGreen(live, QRect(0, 0, 176, 20));
    const int nextStart = LeftmostGreen(live, QRect(0, 20, 176, 20));
    QVERIFY2(nextStart >= 0 && nextStart < 4, qPrintable(QString::number(nextStart)));
    QVERIFY2(timeStart > nextStart + 8, qPrintable(QString::number(timeStart)));

    // The user's choice: memory use alone.
    client = startWithSettings("[SENSORS]\nshow=SMEMUTI\n");
    QVERIFY(!client.isEmpty());
    const QImage chosen = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 0, 176, 22), IsGreenText) > 40;
    });
    chosen.save(session.home() + "/chosen.png");
    QVERIFY(CountPixels(chosen, QRect(0, 0, 176, 22), IsGreenText) > 40);
    QCOMPARE(CountPixels(chosen, QRect(0, 22, 176, 110), IsGreenText), 0);

    // Choosing nothing lists no names at all: the clock on the other picture.
    client = startWithSettings("[SENSORS]\nshow=\n");
    QVERIFY(!client.isEmpty());
    const QImage clock = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 0, 176, 132), IsSilver) > 100;
    });
    clock.save(session.home() + "/clock.png");
    QVERIFY(CountPixels(clock, QRect(8, 87, 168, 45), IsSilver) > 100);
    QCOMPARE(CountPixels(clock, QRect(0, 0, 176, 132), IsGreenText), 0);
}

void EndToEndTest::textModeAndClear() {
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    const QRect client = session.geometry(window).rect;

    session.click(window, QPoint(14, 176)); // "Text Mode"
    const QImage text = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(10, 6, 166, 80), IsWhite) > 100;
    });
    text.save(session.home() + "/text.png");
    // Black screen but for its top row and left column, white lines over it.
    QCOMPARE(text.pixelColor(170, 125), QColor(Qt::black));
    QCOMPARE(text.pixelColor(1, 1), QColor(Qt::black));
    QVERIFY(text.pixelColor(0, 60) != QColor(Qt::black));
    QVERIFY(text.pixelColor(90, 0) != QColor(Qt::black));
    QVERIFY(CountPixels(text, QRect(10, 6, 166, 22), IsWhite) > 30);
    QVERIFY(CountPixels(text, QRect(10, 46, 166, 22), IsWhite) > 30);
    QCOMPARE(CountPixels(text, QRect(0, 0, 176, 132), IsGreenText), 0);

    session.click(window, QPoint(136, 292)); // "Clear"
    const QImage ramp = WaitForScreen(
        session, client, [](const QImage& w) { return w.pixelColor(170, 125) == QColor(7, 7, 7); });
    ramp.save(session.home() + "/ramp.png");
    for (const int y : {0, 10, 70, 131}) {
        QCOMPARE(ramp.pixelColor(170, y), QColor(132 - y, 132 - y, 132 - y));
    }
    QVERIFY(CountPixels(ramp, QRect(10, 6, 166, 22), IsWhite) > 30); // the lines stay over it
}

void EndToEndTest::hidesIntoNotificationArea() {
    DesktopSession session;
    session.startNotificationArea();
    session.startWindowManager();
    QElapsedTimer sinceStart;
    sinceStart.start();
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    QVERIFY(session.geometry(window).viewable);
    QVERIFY(session.embeddedWindows(window).isEmpty());

    // About five seconds after start the window leaves for the notification area.
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 9000);
    QVERIFY2(sinceStart.elapsed() > 4500, qPrintable(QString::number(sinceStart.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(session.embeddedWindows(window).size(), 1, 3000);
    const QString icon = session.embeddedWindows(window).front();
    const QRect iconPlace = session.geometry(icon).rect;
    const QImage shot = session.screenshot();
    QVERIFY2(CountPixels(shot, iconPlace, IsGreenText) > 5, "the icon is not on screen");

    // A single click does nothing, a double-click brings the window back with the focus.
    session.click(icon, iconPlace.center() - iconPlace.topLeft());
    QTest::qWait(600);
    QVERIFY(!session.geometry(window).viewable);
    session.click(icon, iconPlace.center() - iconPlace.topLeft(), 1, 2);
    QTRY_VERIFY_WITH_TIMEOUT(session.geometry(window).viewable, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(session.embeddedWindows(window).isEmpty(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(session.xdotool({"getwindowfocus"}).trimmed()),
                              window, 3000);
    const QRect client = session.geometry(window).rect;
    QVERIFY(CountPixels(session.screenshot().copy(client), QRect(0, 0, 176, 80), IsGreenText) >
            100);

    // Minimising hides it again, with exactly one icon.
    session.xdotool({"windowminimize", window});
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(session.embeddedWindows(window).size(), 1, 3000);
    QTest::qWait(500);
    QCOMPARE(session.embeddedWindows(window).size(), 1);
}

namespace {

/// The smallest rectangle around the points of `area` where `test` holds.
QRect BoundsWhere(QRect area, const std::function<bool(QPoint)>& test) {
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test({x, y})) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

void ClickAt(DesktopSession& session, QPoint at, int button) {
    session.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                     QString::number(button)});
}

} // namespace

// On X11 too, a panel with a session bus speaks StatusNotifierItem: it draws the icon
// itself and reports a click as an activation, never a double-click.
void EndToEndTest::xfcePanelsStatusNotifierTray() {
    DesktopSession session;
    session.startSessionBus();
    session.startWindowManager();
    session.startXfcePanel();
    const QRect panel(0, 0, 1280, 27);
    const auto greenIn = [](const QImage& shot, QRect area) {
        return BoundsWhere(area, [&](QPoint p) { return IsGreenText(shot.pixelColor(p)); });
    };
    QVERIFY(!greenIn(session.screenshot(), panel).isValid());
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 9000);
    QRect icon;
    QTRY_VERIFY_WITH_TIMEOUT((icon = greenIn(session.screenshot(), panel)).isValid(), 5000);

    ClickAt(session, icon.center(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(session.geometry(window).viewable, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!greenIn(session.screenshot(), panel).isValid(), 5000);

    // Minimised, it is back in the tray; the icon's menu quits, with the settings saved.
    session.xdotool({"windowminimize", window});
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 5000);
    QTRY_VERIFY_WITH_TIMEOUT((icon = greenIn(session.screenshot(), panel)).isValid(), 5000);
    QFile::remove(session.settingsFile());
    const QImage beforeMenu = session.screenshot();
    const QRect below(0, panel.bottom() + 1, 1280, 800 - panel.height());
    // The icon's menu, once it shows below the panel.
    QRect menu;
    const auto openMenu = [&] {
        ClickAt(session, icon.center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT((menu =
                                      [&] {
                                          const QImage shot = session.screenshot();
                                          return BoundsWhere(below, [&](QPoint p) {
                                              return shot.pixel(p) != beforeMenu.pixel(p);
                                          });
                                      }())
                                         .height() > 20,
                                 5000);
    };
    openMenu();
    QVERIFY(menu.height() > 20);
    // The middle entry, "Readings…", opens the readings dialog over the hidden window.
    ClickAt(session, menu.center(), 1);
    QVERIFY2(!session.waitForWindow(QStringLiteral("^Readings$"), 10000).isEmpty(),
             "the icon's menu opened no readings dialog");
    session.xdotool({"key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(session.windows(QStringLiteral("^Readings$")).isEmpty(), 5000);
    QVERIFY(!session.geometry(window).viewable);
    openMenu();
    QVERIFY(menu.height() > 20);
    ClickAt(session, {menu.center().x(), menu.top() + menu.height() * 5 / 6}, 1); // "Quit"
    QTRY_VERIFY_WITH_TIMEOUT(session.program().state() == QProcess::NotRunning, 10000);
    QCOMPARE(session.program().exitCode(), 0);
    QVERIFY(QFile::exists(session.settingsFile()));
}

// The icon goes with the notification area, and with it the way back: the window comes back
// by itself, and goes into the next notification area that appears.
void EndToEndTest::aNotificationAreaThatGoesAway() {
    DesktopSession session;
    session.startNotificationArea();
    session.startWindowManager();
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 9000);
    QTRY_COMPARE_WITH_TIMEOUT(session.embeddedWindows(window).size(), 1, 3000);

    session.stopNotificationArea();
    QTRY_VERIFY_WITH_TIMEOUT(session.geometry(window).viewable, 5000);
    session.startNotificationArea();
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(session.embeddedWindows(window).size(), 1, 5000);
}

void EndToEndTest::aNotificationAreaThatComesLater_data() {
    QTest::addColumn<int>("trayAfterMs");
    QTest::newRow("before the auto-hide") << 3000;
    // The window waits for it, shown, as the panel of a login comes after its autostarts.
    QTest::newRow("after the auto-hide") << 8000;
}

void EndToEndTest::aNotificationAreaThatComesLater() {
    QFETCH(int, trayAfterMs);
    DesktopSession session;
    session.startWindowManager();
    QElapsedTimer sinceStart;
    sinceStart.start();
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    QTest::qWait(static_cast<int>(std::max<qint64>(0, trayAfterMs - sinceStart.elapsed())));
    QVERIFY2(session.geometry(window).viewable, "the window left with nowhere to go");
    session.startNotificationArea();

    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 9000);
    QVERIFY2(sinceStart.elapsed() > 4500, qPrintable(QString::number(sinceStart.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(session.embeddedWindows(window).size(), 1, 5000);
    const QString icon = session.embeddedWindows(window).front();
    const QRect iconPlace = session.geometry(icon).rect;
    QTRY_VERIFY_WITH_TIMEOUT(CountPixels(session.screenshot(), iconPlace, IsGreenText) > 5, 3000);
    session.click(icon, iconPlace.center() - iconPlace.topLeft(), 1, 2);
    QTRY_VERIFY_WITH_TIMEOUT(session.geometry(window).viewable, 5000);
}

void EndToEndTest::logoDialogPreviewsAndLoadsAPicture() {
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    const QRect client = session.geometry(window).rect;
    const QColor back1Centre = session.screenshot().copy(client).pixelColor(88, 120);

    session.click(window, QPoint(136, 260)); // "LOGO"
    const QString dialog = session.waitForWindow(QStringLiteral("^Open"));
    QVERIFY2(!dialog.isEmpty(), "the picture dialog never showed");
    const QRect dialogPlace = session.geometry(dialog).rect;
    auto darkPixelsOnTheRight = [&] {
        const QImage shot = session.screenshot().copy(dialogPlace);
        return CountPixels(shot, QRect(shot.width() * 2 / 3, 0, shot.width() / 3, shot.height()),
                           [](QColor c) { return c.lightness() < 60; });
    };
    QVERIFY(darkPixelsOnTheRight() < 1000); // an empty pane: only the frame and captions

    // Typing the name highlights the file, and the preview pane shows it.
    session.xdotool({"type", "--delay", "40", "back2.jpg"});
    QTRY_VERIFY_WITH_TIMEOUT(darkPixelsOnTheRight() > 5000, 5000);

    session.xdotool({"key", "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(dialog).viewable, 5000);
    // The violet picture behind the clock, where the blue one was.
    auto isBack2 = [&](QColor c) {
        return c != back1Centre && c.red() > c.green() && c.lightness() < 100;
    };
    const QImage loaded = WaitForScreen(
        session, client, [&](const QImage& w) { return isBack2(w.pixelColor(88, 120)); });
    QVERIFY2(isBack2(loaded.pixelColor(88, 120)), qPrintable(loaded.pixelColor(88, 120).name()));

    // The dialogs remember nothing in files of their own.
    QVERIFY(!QFile::exists(session.home() + "/config/QtProject.conf"));
    QVERIFY(!QFile::exists(session.home() + "/.config/QtProject.conf"));
}

void EndToEndTest::largePictureShowsItsTopLeftCorner() {
    // A camera-sized picture: red left and blue right in the screen's corner, yellow beyond it,
    // which would show if the picture were scaled or shifted.
    QTemporaryDir pictures;
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(QColor(240, 220, 0));
    for (int y = 0; y < 132; ++y) {
        for (int x = 0; x < 176; ++x) {
            large.setPixelColor(x, y, x < 88 ? QColor(200, 0, 0) : QColor(0, 0, 200));
        }
    }
    QVERIFY(large.save(pictures.filePath("back1.jpg"), "JPEG", 95));
    QVERIFY(QFile::copy(QStringLiteral(CORVATINE_PICTURES "/back2.jpg"),
                        pictures.filePath("back2.jpg")));

    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, pictures.path(), kReadings);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    auto isRed = [](QColor c) { return c.red() > 170 && c.green() < 40 && c.blue() < 40; };
    auto isBlue = [](QColor c) { return c.blue() > 170 && c.red() < 40 && c.green() < 40; };
    // Below the three lines of readings the picture shows bare; JPEG's loss blurs colour edges
    // over a few pixels.
    const QRect leftPart(0, 70, 82, 54);
    const QRect rightPart(94, 70, 74, 54);
    const QImage shot = WaitForScreen(session, session.geometry(window).rect, [&](const QImage& w) {
        return CountPixels(w, leftPart, isRed) == leftPart.width() * leftPart.height();
    });
    shot.save(session.home() + "/large.png");
    QCOMPARE(CountPixels(shot, leftPart, isRed), leftPart.width() * leftPart.height());
    QCOMPARE(CountPixels(shot, rightPart, isBlue), rightPart.width() * rightPart.height());
    QCOMPARE(
        CountPixels(shot, QRect(0, 0, 176, 132),
                    [](QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() < 100; }),
        0);
    QCOMPARE(shot.pixelColor(100, 140), kWindowGrey);
}

void EndToEndTest::startErrorLiesOverTheCentredWindowAndTheIconStillWorks() {
    // Readings ask for back1.jpg, which is missing: start-up ends in an error box.
    QTemporaryDir pictures;
    QFile::copy(CORVATINE_PICTURES "/back2.jpg", pictures.filePath("back2.jpg"));
    DesktopSession session;
    session.startNotificationArea();
    session.startWindowManager();
    session.startProgram(CORVATINE_PROGRAM, pictures.path(), kReadings);
    QTRY_COMPARE_WITH_TIMEOUT(session.windows("^Corvatine$").size(), 2, 10000);
    const ProgramWindows windows = WindowsOf(session);
    QVERIFY2(!windows.main.isEmpty() && windows.boxes.size() == 1,
             "no window beside the error box");
    const QString window = windows.main;
    const QString box = windows.boxes.front();

    // The whole frame, title bar and borders, is centred on the 1280 x 800 desktop (twm
    // puts a frame where it is asked to by the inside of its 2-pixel border).
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(session.frame(window).center().y() - 400) <= 3, 3000);
    const QRect frame = session.frame(window);
    QVERIFY2(qAbs(frame.center().x() - 640) <= 3, qPrintable(QString::number(frame.x())));
    QVERIFY2(frame.height() > 315 + 10, "the window manager drew no title bar");

    // The box lies over the window, in front of it.
    const QRect client = session.geometry(window).rect;
    const QRect boxPlace = session.geometry(box).rect;
    QVERIFY2(client.contains(boxPlace.center()),
             qPrintable(QStringLiteral("box at %1,%2").arg(boxPlace.x()).arg(boxPlace.y())));
    const QImage shot = session.screenshot();
    shot.save(session.home() + "/error-box.png");
    QCOMPARE(CountPixels(shot, boxPlace, [](QColor c) { return c == kWindowGrey; }), 0);
    QVERIFY(CountPixels(shot, boxPlace, [](QColor c) { return c.lightness() > 200; }) >
            boxPlace.width() * boxPlace.height() / 2);

    // The window hides as usual; with the box still open, the icon brings it back.
    QTRY_VERIFY_WITH_TIMEOUT(!session.geometry(window).viewable, 9000);
    QVERIFY(session.geometry(box).viewable);
    QStringList icons;
    for (const QDeadlineTimer deadline(kLongWaitMs); icons.isEmpty() && !deadline.hasExpired();) {
        QTest::qWait(100);
        icons = session.embeddedWindows(window);
        icons.removeAll(box); // framed by the window manager, not embedded in the tray
    }
    QCOMPARE(icons.size(), 1);
    const QRect iconPlace = session.geometry(icons.front()).rect;
    session.click(icons.front(), iconPlace.center() - iconPlace.topLeft(), 1, 2);
    QTRY_VERIFY_WITH_TIMEOUT(session.geometry(window).viewable, 5000);
    QVERIFY(session.geometry(box).viewable);

    // The window comes back under its box: the box, which holds the window up, stays in
    // sight in front of it.
    const auto boxInFront = [&] {
        const QImage restored = session.screenshot();
        const QRect place = session.geometry(box).rect;
        return CountPixels(restored, place, [](QColor c) { return c == kWindowGrey; }) == 0 &&
               CountPixels(restored, place, [](QColor c) { return c.lightness() > 200; }) >
                   place.width() * place.height() / 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(boxInFront(), 3000);
    session.screenshot().save(session.home() + "/restored-under-box.png");
}

void EndToEndTest::readingWithLineBreaksIsOneLine() {
    // "4", a line feed, "5", a line separator, "6", then 24 more line feeds, as regedit
    // writes a string holding them: UTF-16LE bytes.
    QByteArray value = "34,00,0a,00,35,00,28,20,36,00";
    for (int i = 0; i < 24; ++i) {
        value += ",0a,00";
    }
    value += ",00,00";
    const QByteArray hive = kNoReadings + "\"VTEMP1CPU\"=hex(1):" + value + "\r\n";
    DesktopSession session;
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, hive);
    const QString window = session.waitForWindow();
    QVERIFY(!window.isEmpty());
    const QRect client = session.geometry(window).rect;

    const QImage graph = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 0, 176, 24), IsGreenText) > 40;
    });
    graph.save(session.home() + "/graph-line-breaks.png");
    QVERIFY(CountPixels(graph, QRect(0, 0, 176, 24), IsGreenText) > 40);
    QCOMPARE(CountPixels(graph, QRect(0, 26, 176, 106), IsGreenText), 0);

    session.click(window, QPoint(14, 176)); // "Text Mode"
    const QImage text = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(10, 6, 166, 24), IsWhite) > 30;
    });
    text.save(session.home() + "/text-line-breaks.png");
    QVERIFY(CountPixels(text, QRect(10, 6, 166, 24), IsWhite) > 30);
    QCOMPARE(CountPixels(text, QRect(0, 32, 176, 100), IsWhite), 0);
    QCOMPARE(text.pixelColor(100, 140), kWindowGrey); // no label below the screen

    session.click(window, QPoint(14, 152)); // "Graph Mode", where a tall label would lie
    const QImage back = WaitForScreen(session, client, [](const QImage& w) {
        return CountPixels(w, QRect(0, 0, 176, 24), IsGreenText) > 40;
    });
    QVERIFY2(CountPixels(back, QRect(0, 0, 176, 24), IsGreenText) > 40,
             "the Graph Mode button did not take the click");
    QCOMPARE(CountPixels(back, QRect(0, 0, 176, 132), IsWhite), 0);
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_e2e.moc"
