// Hiding into the notification area and coming back, through a stand-in notification area.

#include "FormFixture.h"

#include "app/AppIcon.h"
#include "shared/AppIconPicture.h"

#include <QTest>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

QString State(const TscrForm& form, const FakeNotificationArea& tray) {
    QString window = !form.isVisible() ? "hidden" : (form.isMinimized() ? "minimised" : "shown");
    return QStringLiteral("%1, %2 icon(s)").arg(window).arg(tray.icons);
}

void Minimise(TscrForm& form) {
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
    void withoutNotificationAreaTheWindowOnlyMinimises();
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
            differing += image.pixel(x, y) != expected[static_cast<std::size_t>(y) * size + x];
        }
    }
    QCOMPARE(differing, 0);
    const QIcon icon = AppIcon();
    QCOMPARE(icon.availableSizes().contains(QSize(size, size)), offered);
    QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    QCOMPARE(icon.pixmap(QSize(size, size)).toImage().pixelColor(size / 2, size / 2),
             image.pixelColor(size / 2, size / 2));
}

void TrayTest::hidingAndRestoring_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");
    QTest::newRow("auto-hide, then double-click")
        << QStringList{"timer3", "double-click"}
        << QStringList{"hidden, 1 icon(s)", "shown, 0 icon(s)"};
    QTest::newRow("minimise while shown")
        << QStringList{"minimise"} << QStringList{"hidden, 1 icon(s)"};
    QTest::newRow("minimise early, then the auto-hide")
        << QStringList{"minimise", "timer3", "double-click", "minimise"}
        << QStringList{"hidden, 1 icon(s)", "hidden, 1 icon(s)", "shown, 0 icon(s)",
                       "hidden, 1 icon(s)"};
    QTest::newRow("clicks other than a double-click do nothing")
        << QStringList{"timer3", "click", "right-click", "middle-click", "double-click"}
        << QStringList{"hidden, 1 icon(s)", "hidden, 1 icon(s)", "hidden, 1 icon(s)",
                       "hidden, 1 icon(s)", "shown, 0 icon(s)"};
}

void TrayTest::hidingAndRestoring() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    TscrForm& form = fixture.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("shown, 0 icon(s)"));

    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        if (step == "timer3") {
            emit form.Timer3->timeout();
            QVERIFY(!form.Timer3->isEnabled()); // once a run
        } else if (step == "minimise") {
            Minimise(form);
        } else {
            const std::map<QString, IconMouseEvent> clicks{
                {"double-click", IconMouseEvent::LeftDoubleClick},
                {"click", IconMouseEvent::LeftClick},
                {"right-click", IconMouseEvent::RightClick},
                {"middle-click", IconMouseEvent::MiddleClick}};
            emit fixture.tray->iconMouseEvent(clicks.at(step));
        }
        QCOMPARE(State(form, *fixture.tray), states[i]);
        QCOMPARE(fixture.tray->lastTip, QStringLiteral("Corvatine"));
        // The display goes on while the window is out of sight.
        QVERIFY(form.Timer2->isEnabled());
    }
}

void TrayTest::withoutNotificationAreaTheWindowOnlyMinimises() {
    FormFixture fixture;
    fixture.tray->available = false;
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    TscrForm& form = fixture.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    emit form.Timer3->timeout();
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("minimised, 0 icon(s)"));
    form.showNormal();
    Minimise(form);
    QCOMPARE(State(form, *fixture.tray), QStringLiteral("minimised, 0 icon(s)"));
}

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
