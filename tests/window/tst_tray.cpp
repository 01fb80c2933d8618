// Hiding into the notification area and coming back, through a stand-in notification area.

#include "FormFixture.h"

#include "qt/AppIcon.h"
#include "shared/AppIconPicture.h"

#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

// Describes window and icon in one string, to be compared as a whole. Qt still calls a minimised
// window visible, so hidden is decided first and minimised only among visible windows. A window
// minimised and then hidden reads as "hidden, 1 icon(s)".
QString State(const qt::MainWindow& form, const FakeNotificationArea& tray) {
    QString window = !form.isVisible() ? "hidden" : (form.isMinimized() ? "minimised" : "shown");
    return QStringLiteral("%1, %2 icon(s)").arg(window).arg(tray.icons);
}

void Minimise(qt::MainWindow& form) {
    form.showMinimized();
    QCoreApplication::processEvents(); // the minimise event is handled once minimising is over
    QCoreApplication::processEvents();
}

} // namespace

class TrayTest : public QObject {
    Q_OBJECT
private slots:
    void hidingAndRestoring_data();
    void hidingAndRestoring();
    void withoutNotificationAreaTheWindowStaysWhereItIs();
    void quitFromTheIconsMenuSavesTheSettings();
    void iconIsTheWindowsProgramsPicture_data();
    void iconIsTheWindowsProgramsPicture();
};

void TrayTest::iconIsTheWindowsProgramsPicture_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("offered");
    QTest::newRow("16, built in") << 16 << true;
    QTest::newRow("22, built in") << 22 << true;
    QTest::newRow("64, built in") << 64 << true;
    QTest::newRow("20, drawn when asked") << 20 << false;
    QTest::newRow("128, drawn when asked") << 128 << false;
}

// The sizes the window offers are built into the program; any other is drawn when asked
// for. Either way it is the picture the Windows program's icon is made of.
void TrayTest::iconIsTheWindowsProgramsPicture() {
    QFETCH(int, size);
    QFETCH(bool, offered);
    const std::vector<Pixel32> expected = AppIconPicture(size);
    const QImage image = AppIconImage(size);
    QCOMPARE(image.size(), QSize(size, size));
    int differing = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Compares the whole pixel value, alpha included, with the shared picture, which is
            // stored row by row from the top. For size 16, pixel (3, 2) is entry 2 * 16 + 3 = 35.
            differing += image.pixel(x, y) != expected[static_cast<std::size_t>(y) * size + x];
        }
    }
    QCOMPARE(differing, 0);
    const QIcon icon = AppIcon();
    QCOMPARE(icon.availableSizes().contains(QSize(size, size)), offered);
    // A plain pixmap icon does not scale up and would answer a request for 128 with something
    // smaller, so the exact size shows that the picture was drawn for the request.
    QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    QCOMPARE(icon.pixmap(QSize(size, size)).toImage().pixelColor(size / 2, size / 2),
             image.pixelColor(size / 2, size / 2));
}

void TrayTest::hidingAndRestoring_data() {
    QTest::addColumn<bool>("trayAtStart");
    // The steps and states lists run side by side: states[i] is what must hold right after
    // steps[i], so a row needs as many states as steps.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");
    QTest::newRow("a StatusNotifierItem host's activation, and the menu's Show")
        << true << QStringList{"timer3", "activate", "minimise", "menu: Show"}
        << QStringList{"hidden, 1 icon(s)", "shown, 0 icon(s)", "hidden, 1 icon(s)",
                       "shown, 0 icon(s)"};
    // With no tray the auto-hide leaves the window in view, but the wish to hide is remembered and
    // carried out when a tray appears.
    QTest::newRow("a tray that appears after the auto-hide")
        << false << QStringList{"timer3", "tray appears", "double-click"}
        << QStringList{"shown, 0 icon(s)", "hidden, 1 icon(s)", "shown, 0 icon(s)"};
    QTest::newRow("a tray that goes away while the window is in it, and comes back")
        << true << QStringList{"timer3", "tray goes", "tray appears"}
        << QStringList{"hidden, 1 icon(s)", "shown, 0 icon(s)", "hidden, 1 icon(s)"};
    // Unlike the row before, the window was brought back by the user before the tray went, so the
    // returning tray must not hide it again.
    QTest::newRow("a tray that comes and goes while the window is shown")
        << true << QStringList{"timer3", "double-click", "tray goes", "tray appears"}
        << QStringList{"hidden, 1 icon(s)", "shown, 0 icon(s)", "shown, 0 icon(s)",
                       "shown, 0 icon(s)"};
    // Bringing the window back cancels the remembered wish to hide, even though the window was in
    // view all along.
    QTest::newRow("brought back while waiting for a tray, the window stays")
        << false << QStringList{"timer3", "second start", "tray appears"}
        << QStringList{"shown, 0 icon(s)", "shown, 0 icon(s)", "shown, 0 icon(s)"};
    QTest::newRow("a minimised window goes into a tray that appears after the auto-hide")
        << false << QStringList{"minimise", "timer3", "tray appears"}
        << QStringList{"minimised, 0 icon(s)", "minimised, 0 icon(s)", "hidden, 1 icon(s)"};
    QTest::newRow("auto-hide, then double-click")
        << true << QStringList{"timer3", "double-click"}
        << QStringList{"hidden, 1 icon(s)", "shown, 0 icon(s)"};
    QTest::newRow("minimise while shown")
        << true << QStringList{"minimise"} << QStringList{"hidden, 1 icon(s)"};
    // The timer fires when the window is already in the tray. The count staying at 1 shows that no
    // second icon is added.
    QTest::newRow("minimise early, then the auto-hide")
        << true << QStringList{"minimise", "timer3", "double-click", "minimise"}
        << QStringList{"hidden, 1 icon(s)", "hidden, 1 icon(s)", "shown, 0 icon(s)",
                       "hidden, 1 icon(s)"};
    QTest::newRow("clicks other than a double-click do nothing")
        << true << QStringList{"timer3", "click", "right-click", "middle-click", "double-click"}
        << QStringList{"hidden, 1 icon(s)", "hidden, 1 icon(s)", "hidden, 1 icon(s)",
                       "hidden, 1 icon(s)", "shown, 0 icon(s)"};
}

void TrayTest::hidingAndRestoring() {
    QFETCH(bool, trayAtStart);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    FormFixture fixture;
    fixture.tray->available = trayAtStart;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    form.show();
    // The states below rest on the window really being on screen, so the test waits until it is
    // exposed before the first step.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("shown, 0 icon(s)"));

    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        if (step == "timer3") {
            emit form.Timer3->timeout();
            QVERIFY(!form.Timer3->isEnabled()); // once a run
        } else if (step == "minimise") {
            Minimise(form);
        } else if (step == "tray appears" || step == "tray goes") {
            // The flag is set before the signal goes out, so a handler that asks the notification
            // area for its state gets the new one.
            fixture.tray->available = step == "tray appears";
            emit fixture.tray->availabilityChanged(fixture.tray->available);
            QCoreApplication::processEvents();
        } else if (step == "second start") {
            form.form.RestoreMainForm();
        } else if (step == "menu: Show") {
            emit fixture.tray->menuChosen(IconMenuChoice::Show);
        } else {
            const std::map<QString, IconMouseEvent> clicks{
                {"double-click", IconMouseEvent::LeftDoubleClick},
                {"click", IconMouseEvent::LeftClick},
                {"right-click", IconMouseEvent::RightClick},
                {"middle-click", IconMouseEvent::MiddleClick},
                {"activate", IconMouseEvent::Activate}};
            // Steps not handled above are looked up as clicks, and at() throws for an unknown
            // name, so a typing error in a row cannot pass as a click that does nothing.
            emit fixture.tray->iconMouseEvent(clicks.at(step));
        }
        QCOMPARE(State(form, *fixture.tray), states[i]);
        if (fixture.tray->icons > 0) {
            QCOMPARE(fixture.tray->lastTip, QStringLiteral("Corvatine"));
        }
        // The display goes on while the window is out of sight.
        QVERIFY(form.Timer2->isEnabled());
    }
}

// Hidden with no notification area, or minimised where the desktop has no taskbar, the
// window would be lost: it stays, and the user may still minimise it.
void TrayTest::withoutNotificationAreaTheWindowStaysWhereItIs() {
    FormFixture fixture;
    fixture.tray->available = false;
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    emit form.Timer3->timeout();
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("shown, 0 icon(s)"));
    // Minimising is the user's own choice, so it is obeyed even with no tray. The window is then
    // minimised rather than hidden and has no icon, and RestoreMainForm brings it back from there
    // too.
    Minimise(form);
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("minimised, 0 icon(s)"));
    form.form.RestoreMainForm();
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("shown, 0 icon(s)"));
}

void TrayTest::quitFromTheIconsMenuSavesTheSettings() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    emit form.Timer3->timeout();
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("hidden, 1 icon(s)"));
    // The mode is changed while the window is hidden, so the setting found in the file has to come
    // from the close that Quit brings about.
    form.TXTRButton->setChecked(true);
    QSignalSpy closed(&form, &qt::MainWindow::closed);

    emit fixture.tray->menuChosen(IconMenuChoice::Quit);
    // Quit must close the window even though it is hidden, and do so once; the spy was attached
    // beforehand so as not to miss the signal.
    QCOMPARE(closed.size(), 1);
    QFile saved(fixture.path(QStringLiteral("settings.ini")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The line break in front ties the match to the start of a line, so another key that merely
    // ends in "mode" cannot satisfy it.
    QVERIFY2(saved.readAll().contains("\nmode=0"), "the close did not save text mode");
}

// The macro supplies main() with the application object that widgets need. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
