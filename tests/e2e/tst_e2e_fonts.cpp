// The real program under the fonts a plain desktop has and under DejaVu alone: the
// clock is whole on the screen and no caption is cut at its control's edge.

#include "DesktopSession.h"
#include "ScreenPixels.h"

#include <QTest>

using namespace corvatine::testing;

namespace {

/// The clock's silver and its antialiased edges, over the dark start picture.
bool IsClockInk(QColor c) { return c.lightness() > 60; }
/// Black caption text and its antialiased edges, over the window's grey.
bool IsCaptionInk(QColor c) { return c.lightness() < 100; }

/// The smallest rectangle holding every pixel of `area` that passes `test`.
QRect InkBounds(const QImage& shot, QRect area, const std::function<bool(QColor)>& test) {
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(shot.pixelColor(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

/// A control and the side its caption would be cut at, were it too wide for it.
struct Caption {
    const char* text;
    QRect control;
    Qt::Edge cutEdge;
};

} // namespace

class FontsEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void clockAndCaptionsAreWhole_data();
    void clockAndCaptionsAreWhole();
};

void FontsEndToEndTest::clockAndCaptionsAreWhole_data() {
    QTest::addColumn<QString>("fontconfigFile");
    QTest::newRow("DejaVu and Liberation") << QStringLiteral(CORVATINE_FONTCONFIG_SUITE);
    QTest::newRow("DejaVu only") << QStringLiteral(CORVATINE_FONTCONFIG_DEJAVU);
}

void FontsEndToEndTest::clockAndCaptionsAreWhole() {
    QFETCH(QString, fontconfigFile);
    DesktopSession session;
    session.setProgramVariable("FONTCONFIG_FILE", fontconfigFile);
    session.startProgram(CORVATINE_PROGRAM, CORVATINE_PICTURES, kNoReadings);
    const QString window = session.waitForWindow();
    QVERIFY2(!window.isEmpty(), "the window never showed");
    const QRect screen(0, 0, 176, 132);
    const QImage shot = WaitForScreen(session, session.geometry(window).rect, [&](const QImage& w) {
        return CountPixels(w, screen, IsSilver) > 100;
    });
    shot.save(session.home() + "/fonts.png");

    // The clock: below and right of its place, every glyph clear of the screen's right and
    // bottom edges, and as wide as eight characters are.
    const QRect clock = InkBounds(shot, screen, IsClockInk);
    const QString where = QStringLiteral("clock at %1,%2 %3x%4")
                              .arg(clock.x())
                              .arg(clock.y())
                              .arg(clock.width())
                              .arg(clock.height());
    QVERIFY2(clock.left() >= 8 && clock.top() >= 87, qPrintable(where));
    QVERIFY2(clock.right() <= 174 && clock.bottom() <= 130, qPrintable(where));
    QVERIFY2(clock.width() > 100, qPrintable(where));

    // Each caption is drawn, and its ink stops short of the edge it would be cut at: radio
    // buttons and labels end on the right, check boxes (caption left of the box) on the left.
    const Caption captions[] = {
        {"Graph Mode", {8, 144, 89, 17}, Qt::RightEdge},
        {"Color", {117, 145, 30, 13}, Qt::RightEdge},
        {"Text Mode", {8, 168, 89, 17}, Qt::RightEdge},
        {"Bold", {119, 168, 49, 17}, Qt::LeftEdge},
        {"STOP", {8, 192, 65, 17}, Qt::RightEdge},
        {"Full String", {87, 192, 81, 17}, Qt::LeftEdge},
        {"X", {56, 252, 9, 13}, Qt::RightEdge},
        {"Y", {56, 284, 9, 13}, Qt::RightEdge},
    };
    for (const Caption& caption : captions) {
        const QRect& control = caption.control;
        QVERIFY2(CountPixels(shot, control, IsCaptionInk) > 10, caption.text);
        const QRect edge = caption.cutEdge == Qt::RightEdge
                               ? QRect(control.right() - 1, control.top(), 2, control.height())
                               : QRect(control.left(), control.top(), 2, control.height());
        QVERIFY2(CountPixels(shot, edge, IsCaptionInk) == 0,
                 qPrintable(QStringLiteral("\"%1\" reaches its control's edge")
                                .arg(QLatin1String(caption.text))));
    }
}

QTEST_MAIN(FontsEndToEndTest)
#include "tst_e2e_fonts.moc"
