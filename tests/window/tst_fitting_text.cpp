// Whatever face the system gives for the window's fonts, the clock stays whole on the
// screen, the captions whole in their controls and the text-mode labels on the screen;
// where the face fits, its size is the one asked for.

#include "FormFixture.h"

#include "qt/Captions.h"
#include "qt/FittedText.h"
#include "qt/ImagePixels.h"
#include "qt/ScreenText.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

// The ink scans below compare pixels with this colour exactly, so a screen they measure needs a
// perfectly flat background: one pixel of another shade would count as text.
const QColor kBackdrop(20, 40, 100);

/// The area of the screen's pixels that differ from `backdrop`.
QRect InkBounds(const QImage& screen) {
    // A default QRect is null, and uniting it with another rectangle yields that other one, so the
    // first ink pixel starts the bounds without stretching them to the origin. A screen without
    // ink returns the null rectangle, for which isEmpty() is true.
    QRect bounds;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (screen.pixelColor(x, y) != kBackdrop) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

/// Runs of neighbouring columns with ink: one per glyph of a text whose glyphs do not touch.
int InkColumnRuns(const QImage& screen) {
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < screen.width(); ++x) {
        bool ink = false;
        // The column scan stops at its first ink pixel, since one is enough to mark the column.
        for (int y = 0; y < screen.height() && !ink; ++y) {
            ink = screen.pixelColor(x, y) != kBackdrop;
        }
        // Only the step from a bare column to an inked one counts. Columns bare, ink, ink, bare,
        // ink give 2. A colon's two dots share their columns and so make one run; glyphs that
        // touch merge into one as well.
        runs += ink && !inRun ? 1 : 0;
        inRun = ink;
    }
    return runs;
}

QFont ClockFace(int pixels) {
    QFont font(QStringLiteral("MS Sans Serif"));
    // This list decides the face, and the tests compare families() with the same list to see that
    // fitting left it alone.
    font.setFamilies(WindowFaceFamilies());
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

} // namespace

// The tests work at three levels: the size search alone with a made-up predicate, fonts and
// captions fitted without the main window, and whole windows built through FormFixture. Each _data
// slot fills the table whose rows the slot of the same base name fetches.
class FittingTextTest : public QObject {
    Q_OBJECT
private slots:
    void largestFittingSize_data();
    void largestFittingSize();
    void fittedFontKeepsTheSizeThatFits();
    void fittedFontShrinksToTheArea_data();
    void fittedFontShrinksToTheArea();
    void fittedFontIsTheSameForEveryTimeOfOneFormat();
    void clockIsWholeOnTheScreen_data();
    void clockIsWholeOnTheScreen();
    void captionsFitTheirControls();
    void captionFontShrinksOnlyWhenTheControlIsTooNarrow_data();
    void captionFontShrinksOnlyWhenTheControlIsTooNarrow();
    void textLabelsStartOnTheScreen_data();
    void textLabelsStartOnTheScreen();
};

void FittingTextTest::largestFittingSize_data() {
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("largestThatFits");
    QTest::addColumn<int>("expected");
    QTest::newRow("fits as wanted") << 43 << 100 << 43;
    QTest::newRow("fits exactly as wanted") << 43 << 43 << 43;
    QTest::newRow("one smaller") << 43 << 42 << 42;
    QTest::newRow("much smaller") << 43 << 17 << 17;
    QTest::newRow("only the smallest") << 43 << 1 << 1;
    // With a limit of 0 the predicate refuses every size from 1 up, and the search must still
    // return 1: its result is a usable size, not a promise that the text fits.
    QTest::newRow("fits at no size") << 43 << 0 << 1;
    QTest::newRow("wanted 1") << 1 << 0 << 1;
    QTest::newRow("wanted 2, fits 1") << 2 << 1 << 1;
}

void FittingTextTest::largestFittingSize() {
    QFETCH(int, wanted);
    QFETCH(int, largestThatFits);
    QFETCH(int, expected);
    QList<int> asked;
    // The predicate holds up to the limit and fails above it, as a real text that grows with its
    // font would. For 43 wanted and a limit of 17, it accepts 17 and refuses 18, so 17 is the
    // answer.
    const int size = LargestFittingSize(wanted, [&](int pixels) {
        asked.append(pixels);
        return pixels <= largestThatFits;
    });
    QCOMPARE(size, expected);
    // The search may not probe outside 1 to the wanted size. QFont::setPixelSize rejects zero and
    // negative sizes, so a real predicate would measure the wrong font there.
    for (int pixels : asked) {
        QVERIFY2(pixels >= 1 && pixels <= wanted, qPrintable(QString::number(pixels)));
    }
}

void FittingTextTest::fittedFontKeepsTheSizeThatFits() {
    FittedFont fitted;
    const QFont wanted = ClockFace(43);
    const QFont& font = fitted.fit(wanted, QStringLiteral("14:05:07"), {8, 87}, {0, 0, 1000, 1000});
    // The whole font is compared, not just its pixel size, so weight and families must come
    // through unchanged too.
    QCOMPARE(font, wanted);
}

void FittingTextTest::fittedFontShrinksToTheArea_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QRect>("area");
    QTest::newRow("clock on the screen") << "14:05:07" << 43 << kScreenArea;
    // 43 pixels scaled from 96 to 144 dpi is 64.5, given here as 64.
    QTest::newRow("clock at 144 dpi") << "14:05:07" << 64 << kScreenArea;
    QTest::newRow("12-hour clock") << "10:05:07 PM" << 43 << kScreenArea;
    QTest::newRow("narrow area") << "14:05:07" << 43 << QRect(0, 0, 60, 132);
    QTest::newRow("low area") << "14:05:07" << 43 << QRect(0, 0, 176, 110);
}

void FittingTextTest::fittedFontShrinksToTheArea() {
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(QRect, area);
    const QPoint place(8, 87);
    FittedFont fitted;
    const QFont& font = fitted.fit(ClockFace(pixels), text, place, area);
    QVERIFY(font.pixelSize() <= pixels);
    QVERIFY(font.bold());
    QCOMPARE(font.families(), WindowFaceFamilies());
    // Ink has to leave the outermost pixel free on every side. For the 60 by 132 area the room
    // spans columns 1 to 58 and rows 1 to 130.
    const QRect room = area.adjusted(1, 1, -1, -1);
    QVERIFY2(room.contains(InkRect(font, text, place)),
             qPrintable(QStringLiteral("%1 px").arg(font.pixelSize())));
    // The largest that fits: one pixel more would not.
    if (font.pixelSize() < pixels) {
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        // The size is chosen for the text's digit variants together, so the text itself may still
        // fit one pixel larger. It is enough that one variant no longer does.
        const QStringList alike = WithEachDigit(text);
        QVERIFY(std::any_of(alike.begin(), alike.end(), [&](const QString& each) {
            return !room.contains(InkRect(larger, each, place));
        }));
    }
}

void FittingTextTest::fittedFontIsTheSameForEveryTimeOfOneFormat() {
    FittedFont fitted;
    // A row of ones can be narrower than other digits. Were only the given text measured, this
    // time could get a larger font than 08:48:28, and the clock would change size while running.
    const int size =
        fitted.fit(ClockFace(43), QStringLiteral("11:11:11"), {8, 87}, kScreenArea).pixelSize();
    for (const QString& time :
         {QStringLiteral("00:00:00"), QStringLiteral("08:48:28"), QStringLiteral("23:59:59")}) {
        // A new FittedFont for each time makes the sizes agree by calculation, not through
        // anything kept from an earlier fit.
        FittedFont fresh;
        const QFont& font = fresh.fit(ClockFace(43), time, {8, 87}, kScreenArea);
        QCOMPARE(font.pixelSize(), size);
        QVERIFY(kScreenArea.adjusted(1, 1, -1, -1).contains(InkRect(font, time, {8, 87})));
    }
}

void FittingTextTest::clockIsWholeOnTheScreen_data() {
    QTest::addColumn<double>("dpi");
    QTest::newRow("96 dpi") << 96.0;
    QTest::newRow("120 dpi") << 120.0;
    QTest::newRow("144 dpi") << 144.0;
}

void FittingTextTest::clockIsWholeOnTheScreen() {
    QFETCH(double, dpi);
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, kBackdrop);
    FormSeams seams = fixture.seams();
    // The seams go into the window's constructor, so the resolution has to be set before the
    // window is made.
    seams.screenDpi = [dpi] { return dpi; };
    fixture.form = std::make_unique<qt::MainWindow>(seams);
    qt::MainWindow& form = *fixture.form;
    // JPEG is lossy and can shift colours slightly, which InkBounds would take for ink. The
    // background is therefore replaced by an image in memory that holds exactly kBackdrop.
    QImage flat(176, 132, QImage::Format_RGB32);
    flat.fill(kBackdrop);
    form.form.Background = PictureOf(flat);

    // The tick is called directly, so the test neither waits for a timer nor depends on its
    // interval.
    form.form.Timer2Timer();

    const QImage& screen = form.Image1->bitmap();
    const QRect ink = InkBounds(screen);
    QVERIFY(!ink.isEmpty());
    const QString where = QStringLiteral("clock at %1,%2 %3x%4")
                              .arg(ink.x())
                              .arg(ink.y())
                              .arg(ink.width())
                              .arg(ink.height());
    // Below and right of its place, and clear of the screen's right and bottom edges: no
    // glyph is cut.
    QVERIFY2(ink.left() >= 8 && ink.top() >= 87, qPrintable(where));
    // The screen's last column is 175 and its last row 131. Ink on either could be a glyph cut at
    // the edge, so it must end at least one pixel before.
    QVERIFY2(ink.right() <= 174 && ink.bottom() <= 130, qPrintable(where));
    // "14:05:07": eight glyphs, none of them lost.
    QCOMPARE(InkColumnRuns(screen), 8);
    // Eight separate runs could also come from a tiny font, so the width shows that the clock was
    // not shrunk far more than the screen requires.
    QVERIFY2(ink.width() > 100, qPrintable(where));
}

void FittingTextTest::captionsFitTheirControls() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    // The count is pinned because a control missing from the list would simply be skipped by the
    // loop below. A change in the number of captioned controls has to be made here too.
    QCOMPARE(form.captionedControls().size(), std::size_t{10});
    for (const QWidget* control : form.captionedControls()) {
        const CaptionWidths widths = CaptionWidthsOf(*control, control->font());
        // A label is as wide as its caption at least; the others keep a pixel to spare.
        const int spare = qobject_cast<const QLabel*>(control) ? 0 : 1;
        // A caption needing 40 pixels passes in a label with room for 40, but any other control
        // must have room for 41.
        QVERIFY2(widths.needed > 0 && widths.needed + spare <= widths.room,
                 qPrintable(QStringLiteral("%1: %2 px in %3")
                                .arg(control->metaObject()->className())
                                .arg(widths.needed)
                                .arg(widths.room)));
        QVERIFY(control->font().bold());
        QVERIFY(control->font().pixelSize() <= 11);
        QCOMPARE(control->font().families(), WindowFaceFamilies());
    }
}

void FittingTextTest::captionFontShrinksOnlyWhenTheControlIsTooNarrow_data() {
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("wide enough") << 200 << 100 << false;
    QTest::newRow("box too narrow") << 45 << 100 << true;
    // A narrow label alone does not shrink the font, because the label is widened instead. Only
    // the box, whose width is fixed, can force a smaller size.
    QTest::newRow("label too narrow") << 200 << 6 << false;
    QTest::newRow("both too narrow") << 45 << 6 << true;
}

void FittingTextTest::captionFontShrinksOnlyWhenTheControlIsTooNarrow() {
    QFETCH(int, boxWidth);
    QFETCH(int, labelWidth);
    QFETCH(bool, shrinks);
    QWidget window;
    const QFont font = ClockFace(11);
    window.setFont(font);
    // The window on the stack owns both controls as their parent and deletes them, so they are not
    // deleted here.
    auto* box = new QCheckBox(QStringLiteral("Full String"), &window);
    box->setGeometry(10, 0, boxWidth, 17);
    auto* label = new QLabel(QStringLiteral("Color"), &window);
    label->setGeometry(10, 20, labelWidth, 13);

    FitCaptions(font, {box, label});

    // The box keeps its place and gets the largest size that fits it.
    QCOMPARE(box->geometry(), QRect(10, 0, boxWidth, 17));
    QCOMPARE(box->font().pixelSize() < 11, shrinks);
    QCOMPARE(box->font().families(), font.families());
    QVERIFY(box->font().bold());
    const CaptionWidths inBox = CaptionWidthsOf(*box, box->font());
    // The check box's indicator takes part of its width, so the room for the caption must be less
    // than the whole box.
    QVERIFY(inBox.room > 0 && inBox.room < boxWidth);
    // The comparison is strict: a caption exactly as wide as the room counts as too wide. Together
    // with the check one size up, this pins the font to the largest that fits.
    QVERIFY(inBox.needed < inBox.room);
    if (shrinks) {
        QFont larger = box->font();
        larger.setPixelSize(larger.pixelSize() + 1);
        QVERIFY(CaptionWidthsOf(*box, larger).needed >= inBox.room);
    }
    // The label has the same font, and grows to its caption, never shrinks.
    QCOMPARE(label->font(), box->font());
    QCOMPARE(label->pos(), QPoint(10, 20));
    QCOMPARE(label->height(), 13);
    QVERIFY(label->width() >= labelWidth);
    const CaptionWidths inLabel = CaptionWidthsOf(*label, label->font());
    QVERIFY(inLabel.needed > 0 && inLabel.needed <= inLabel.room);
    // A label that had to grow ends exactly as wide as its caption needs. One that was already
    // wide enough, as with 100 pixels, may have room left over.
    if (label->width() > labelWidth) {
        QCOMPARE(inLabel.room, inLabel.needed);
    }
}

void FittingTextTest::textLabelsStartOnTheScreen_data() {
    QTest::addColumn<QString>("courier");
    QTest::newRow("the test fonts' Courier") << QString();
    // Nimbus Mono PS, the Ghostscript fonts' Courier, has lines 29 pixels tall at 21 pixels:
    // even an empty bottom label would end three pixels below the screen.
    QTest::newRow("a Courier with tall lines") << QStringLiteral(CORVATINE_TALL_COURIER);
}

void FittingTextTest::textLabelsStartOnTheScreen() {
    QFETCH(QString, courier);
    // Substitutions are global to the application, and a failing QVERIFY returns early, so the
    // guard is set up before the first check. Declared ahead of the fixture, it also runs after
    // the window is destroyed.
    const auto restore = qScopeGuard([] { QFont::removeSubstitutions(QStringLiteral("Courier")); });
    if (!courier.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(courier);
        // addApplicationFont returns -1 when the font cannot be loaded. Its family list would then
        // be empty, and front() below needs at least one entry.
        QVERIFY(id >= 0);
        QFont::insertSubstitution(QStringLiteral("Courier"),
                                  QFontDatabase::applicationFontFamilies(id).front());
    }
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    if (!courier.isEmpty()) {
        // This checks the row's own premise. A label at row 106 with a 29-pixel line would end at
        // 135, past the screen's 132 rows; with a shorter face the loop below would pass without
        // testing the tall case.
        QVERIFY(106 + QFontMetrics(form.Label6->font()).height() > 132);
    }
    for (QLabel* label : form.textLabels()) {
        // The label's whole rectangle must lie on the screen, not just its top left corner, so one
        // that starts inside but ends below the edge fails.
        QVERIFY2(kScreenArea.contains(label->geometry()),
                 qPrintable(QStringLiteral("at %1,%2 %3x%4")
                                .arg(label->x())
                                .arg(label->y())
                                .arg(label->width())
                                .arg(label->height())));
    }
}

QTEST_MAIN(FittingTextTest)
#include "tst_fitting_text.moc"
