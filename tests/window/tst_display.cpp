// What the screen shows: graph ticks, text mode and STOP, and the background buttons,
// checked on the pixels of the screen's bitmap.

#include "FormFixture.h"

#include "qt/ImageFrame.h"
#include "qt/ImagePixels.h"
#include "qt/PathText.h"
#include "qt/ScreenText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

// No component is 0 or 255, so it cannot be mistaken for the black, red, green or cyan that the
// tests look for, and its RGB565 value is not 0 either.
const QColor kBackdrop(20, 40, 100);

/// A picture set straight into the background, so pixels are exact (no JPEG loss).
QImage FlatPicture(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB888) {
    QImage picture(size, format);
    picture.fill(colour);
    return picture;
}

// Called after fixture.start(), so that it replaces the picture the form started with. Both steps
// are needed: ticks repaint from Background, and showPicture puts the same picture on the screen
// at once.
void SetBackground(qt::MainWindow& form, const QImage& picture) {
    form.form.Background = PictureOf(picture);
    form.showPicture(form.form.Background);
}

/// Pixels of the visible screen that differ from `backdrop`.
QRegion ChangedPixels(const QImage& screen, QColor backdrop) {
    // Comparison is exact, so a pixel that is off by one in a single channel counts as changed, as
    // do the blended edges of smoothed text.
    QRegion changed;
    for (int y = 0; y < std::min(132, screen.height()); ++y) {
        for (int x = 0; x < std::min(176, screen.width()); ++x) {
            if (screen.pixelColor(x, y) != backdrop) {
                changed += QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

// Counts exact matches only. Blended glyph edges do not count, which is why callers ask for a
// minimum such as 10 instead of a full count. The area is first clipped to the visible screen and
// to the bitmap; one that lies wholly outside becomes empty, the loops do not run and the result
// is 0.
int PixelsOfColour(const QImage& screen, QRect area, QColor colour) {
    int count = 0;
    area = area.intersected(QRect(0, 0, 176, 132)).intersected(screen.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += screen.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Sums up the mode in one string that a test row can state, such as "T2 mode1 labels hidden".
// Timer1 is asked first, so T1 says nothing about Timer2. The label part means something only once
// the form has been shown, because a child of a hidden window is never visible.
QString ModeState(qt::MainWindow& form) {
    QString timers = form.Timer1->isEnabled() ? "T1" : (form.Timer2->isEnabled() ? "T2" : "--");
    return QStringLiteral("%1 mode%2 labels %3")
        .arg(timers)
        .arg(form.form.GraphMode)
        .arg(form.Label1->isVisible() ? "shown" : "hidden");
}

} // namespace

// Slots that need a form build their own FormFixture, write readings and pictures before start(),
// and then call the timer handlers directly or click buttons, so that no test waits for a timer.
// Results are read from Image1's bitmap, from Background, which ticks repaint from, and from
// Frame, the RGB565 copy of the screen. Slots ending in _data supply the rows that QFETCH reads in
// the slot of the same name.
class DisplayTest : public QObject {
    Q_OBJECT
private slots:
    void graphTickDrawsLinesInTextColour_data();
    void graphTickDrawsLinesInTextColour();
    void graphTickWithoutUsableNamesShowsBareBackground();
    void clockWhenThereAreNoNames();
    void clockText_data();
    void clockText();
    void fontSizeInPoints_data();
    void fontSizeInPoints();
    void textKeepsItsColourOnGreyPicture();
    void largeBackgroundIsCopiedFaithfully();
    void frameIsTheScreenInRgb565();
    void swatchColourDialog();
    void fontBoxAndPositionBoxes();
    void modeSequences_data();
    void modeSequences();
    void blackoutKeepsTopRowAndLeftColumn();
    void textModeLines_data();
    void textModeLines();
    void textModeErrorLeavesLabels();
    void greyRamp_data();
    void greyRamp();
    void logoButton_data();
    void logoButton();
};

void DisplayTest::graphTickDrawsLinesInTextColour_data() {
    QTest::addColumn<int>("textX");
    QTest::addColumn<int>("textY");
    QTest::addColumn<bool>("bold");
    // The value is laid out as 0x00BBGGRR, with red in the lowest byte: 0x000000FF is red,
    // 0x0000FF00 green and 0x00FFFF00 cyan.
    QTest::addColumn<uint>("colour");
    QTest::newRow("default place, bold green") << 0 << 0 << true << 0x0000FF00u;
    QTest::newRow("moved, plain red") << 30 << 50 << false << 0x000000FFu;
    // The second line would start at 140, below the last visible row 131, so the test skips the
    // pixel count for it.
    QTest::newRow("near the bottom") << 4 << 120 << true << 0x00FFFF00u;
}

void DisplayTest::graphTickDrawsLinesInTextColour() {
    QFETCH(int, textX);
    QFETCH(int, textY);
    QFETCH(bool, bold);
    QFETCH(uint, colour);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}, {"LSKIPPED", "xx"}, {"VFAN1CPU", "2100"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    SetBackground(form, FlatPicture({176, 132}, kBackdrop));
    form.XSpinEdit->setValue(textX);
    form.YSpinEdit->setValue(textY);
    form.BoldCHK->setChecked(bold);
    form.form.TextColor = colour;
    // Taken before the tick, to prove at the end that the tick left the background itself
    // unchanged.
    const QImage before = ImageOf(form.form.Background);

    form.form.Timer2Timer();

    const QImage& screen = form.Image1->bitmap();
    const QColor textColour = ColorFromRgbValue(colour);
    // Two used names: lines at y and y + 20, the skipped name does not advance y.
    const QRect firstLine(textX, textY, 176, 22);
    const QRect secondLine(textX, textY + 20, 176, 22);
    const QRegion changed = ChangedPixels(screen, kBackdrop);
    QVERIFY(!changed.isEmpty());
    // Nothing may be drawn outside the two lines, give or take two pixels for glyph overhang. For
    // the row at 30, 50 the widened lines cover rows 48 to 73 and 68 to 93.
    QVERIFY((changed - QRegion(firstLine.adjusted(-2, -2, 2, 2)) -
             QRegion(secondLine.adjusted(-2, -2, 2, 2)))
                .isEmpty());
    QVERIFY(PixelsOfColour(screen, firstLine, textColour) > 10);
    if (textY + 20 < 132) {
        // The first line's rectangle reaches down to y + 21 and so overlaps the top two rows of
        // the second. Leaving those rows out keeps the first line's pixels from passing for the
        // second line.
        QVERIFY(PixelsOfColour(screen, secondLine.adjusted(0, 2, 0, 0), textColour) > 10);
    }
    QCOMPARE(ImageOf(form.form.Background), before);
}

void DisplayTest::graphTickWithoutUsableNamesShowsBareBackground() {
    FormFixture fixture;
    fixture.writeReadings({{"LTEMP", "45"}, {"vlower", "1"}, {"", "default"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    SetBackground(form, FlatPicture({176, 132}, kBackdrop));
    // All three names were read, so the empty screen below comes from skipping them and not from
    // an empty list, which would bring up the clock. A lower-case v does not count as a used name.
    QCOMPARE(form.form.SensorNames->size(), std::size_t{3});

    form.form.Timer2Timer();
    QVERIFY(ChangedPixels(form.Image1->bitmap(), kBackdrop).isEmpty());
}

void DisplayTest::clockWhenThereAreNoNames() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    SetBackground(form, FlatPicture({176, 132}, kBackdrop));
    // Red is set so that the absence of red pixels below shows that the clock keeps its own grey
    // and ignores the text colour.
    form.form.TextColor = 0x000000FF;

    form.form.Timer2Timer();

    const QImage& screen = form.Image1->bitmap();
    const QRegion changed = ChangedPixels(screen, kBackdrop);
    QVERIFY(!changed.isEmpty());
    // The clock's place is fixed with its top left corner at 8, 87. The rectangle counted below
    // runs from there to the right and bottom edges: 8 + 168 = 176 and 87 + 45 = 132.
    QVERIFY(changed.boundingRect().top() >= 87);
    QVERIFY(changed.boundingRect().left() >= 8);
    QVERIFY(PixelsOfColour(screen, QRect(8, 87, 168, 45), QColor(192, 192, 192)) > 50);
    QCOMPARE(PixelsOfColour(screen, screen.rect(), QColor(255, 0, 0)), 0);
}

// Of these rows only the seven-character text gains a leading zero, which brings it to eight.
// Shorter and longer texts pass through unchanged, so "9:05:07 PM" keeps its single digit.
void DisplayTest::clockText_data() {
    QTest::addColumn<QString>("formatted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("24-hour clock before ten") << "9:05:07"
                                              << "09:05:07";
    QTest::newRow("eight characters") << "14:05:07"
                                      << "14:05:07";
    QTest::newRow("12-hour clock") << "9:05:07 PM"
                                   << "9:05:07 PM";
    QTest::newRow("short") << "9:05"
                           << "9:05";
}

void DisplayTest::clockText() {
    QFETCH(QString, formatted);
    QFETCH(QString, shown);
    QCOMPARE(PadClockText(formatted), shown);

    // The C locale's own time format, as the clock takes it.
    const std::string previous = std::setlocale(LC_TIME, nullptr);
    // The locale is process-wide, so it has to be put back for the tests that follow. Its name was
    // copied into a string first because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    std::setlocale(LC_TIME, "C");
    std::tm time{};
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    QCOMPARE(ClockText(time), QStringLiteral("09:05:07"));
    std::setlocale(LC_TIME, previous.c_str());
}

// A point is 1/72 inch, so pixels = points * dpi / 72, rounded to the nearest: 16 at 96 dpi is
// 21.33 and gives 21, 32 at 96 dpi is 42.67 and gives 43, 16 at 120 dpi is 26.67 and gives 27.
void DisplayTest::fontSizeInPoints_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("lines at 96 dpi") << 16 << 96.0 << 21;
    QTest::newRow("clock at 96 dpi") << 32 << 96.0 << 43;
    QTest::newRow("lines at 120 dpi") << 16 << 120.0 << 27;
    QTest::newRow("lines at 144 dpi") << 16 << 144.0 << 32;
}

void DisplayTest::fontSizeInPoints() {
    QFETCH(int, points);
    QFETCH(double, dpi);
    QFETCH(int, pixels);
    QCOMPARE(ScreenFont("Courier", points, dpi, true).pixelSize(), pixels);
    QVERIFY(ScreenFont("Courier", points, dpi, true).bold());
    QCOMPARE(ScreenFont("Courier", points, dpi, false).weight(), QFont::Normal);
    QVERIFY(!ScreenFont("Courier", points, dpi, false).italic());
}

void DisplayTest::textKeepsItsColourOnGreyPicture() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    const QColor grey(90, 90, 90);
    // An 8-bit grey image cannot hold red. The red text can appear only if the screen's bitmap has
    // a colour format of its own.
    SetBackground(form, FlatPicture({176, 132}, grey, QImage::Format_Grayscale8));
    form.form.TextColor = 0x000000FF;

    form.form.Timer2Timer();
    QVERIFY(PixelsOfColour(form.Image1->bitmap(), QRect(0, 0, 176, 22), QColor(255, 0, 0)) > 10);
    // The tick drew on the screen's copy, never on the picture it repaints from.
    QCOMPARE(ImageOf(form.form.Background), FlatPicture({176, 132}, grey, QImage::Format_Grayscale8)
                                                .convertToFormat(QImage::Format_RGB32));
}

void DisplayTest::largeBackgroundIsCopiedFaithfully() {
    // Ticks repaint only what the previous tick drew; after many ticks with changing
    // text the screen's bitmap must still equal a fresh copy of the background plus text.
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    // Neighbouring pixels of this gradient differ, so a patch restored from the wrong place shows
    // up as well as one not restored at all.
    QImage large(400, 300, QImage::Format_RGB888);
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 0; x < large.width(); ++x) {
            large.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 256));
        }
    }
    SetBackground(form, large);
    form.form.Timer2Timer();
    // Moving the text and, below, lengthening it makes the second tick draw somewhere else, so the
    // first tick's text must be erased and not just painted over.
    form.XSpinEdit->setValue(60);
    form.YSpinEdit->setValue(90);
    fixture.writeReadings({{"VTEMP1CPU", "1234567"}});
    form.form.Timer2Timer();

    const QImage& screen = form.Image1->bitmap();
    // The bitmap keeps the picture's full size even though only 176 by 132 of it is visible.
    QCOMPARE(screen.size(), QSize(400, 300));
    const QImage expectedUntouched = large.convertToFormat(QImage::Format_RGB32);
    // Everything outside the second tick's line equals the background.
    const QRect line(60 - 2, 90 - 2, 340, 26);
    // The excluded line spans columns 58 to 397 and rows 88 to 113. It is wider than the visible
    // screen because text may run on into the rest of the 400-pixel bitmap.
    for (int y = 0; y < 300; y += 1) {
        for (int x = 0; x < 400; x += 1) {
            if (!line.contains(x, y) && screen.pixel(x, y) != expectedUntouched.pixel(x, y)) {
                QFAIL(qPrintable(QStringLiteral("stale pixel at %1,%2").arg(x).arg(y)));
            }
        }
    }
}

void DisplayTest::frameIsTheScreenInRgb565() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    QImage picture(176, 132, QImage::Format_RGB888);
    for (int y = 0; y < 132; ++y) {
        for (int x = 0; x < 176; ++x) {
            // Each channel follows a different formula, so swapped channels, a mirrored row or an
            // upside-down frame would not match.
            picture.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
        }
    }
    SetBackground(form, picture);
    // Cleared first, so that what is compared below was written by this tick.
    form.form.Frame.fill(0);
    form.form.Timer2Timer();

    const QImage& screen = form.Image1->bitmap();
    for (int row = 0; row < 132; ++row) {
        const int stored = 131 - row; // bottom row first
        for (int x = 0; x < 176; ++x) {
            const QRgb pixel = screen.pixel(x, row);
            const std::size_t at = static_cast<std::size_t>(stored * 176 + x) * 2;
            // Each pixel takes two bytes, low byte first. The screen's bottom left pixel is at
            // index 0 and its top right one at (131 * 176 + 175) * 2 = 46462, the last pair.
            const int value = form.form.Frame[at] | (form.form.Frame[at + 1] << 8);
            const int expected =
                ((qRed(pixel) >> 3) << 11) | ((qGreen(pixel) >> 2) << 5) | (qBlue(pixel) >> 3);
            if (value != expected) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                     .arg(x)
                                     .arg(row)
                                     .arg(value)
                                     .arg(expected)));
            }
        }
    }

    // A picture smaller than the screen: the rest of the frame is the window's grey.
    SetBackground(form, FlatPicture({100, 50}, Qt::black));
    form.form.Timer2Timer();
    // The grey is 160, 160, 164 cut to 5, 6 and 5 bits: 20, 40 and 20, which combine to 42260.
    const int grey = ((160 >> 3) << 11) | ((160 >> 2) << 5) | (164 >> 3);
    // The 100 by 50 picture reaches neither this corner nor the bottom left one, so both must hold
    // the filler colour.
    const std::size_t topRightCorner = static_cast<std::size_t>(131 * 176 + 175) * 2;
    QCOMPARE(form.form.Frame[topRightCorner] | (form.form.Frame[topRightCorner + 1] << 8), grey);
    const std::size_t bottomLeft = 0;
    QCOMPARE(form.form.Frame[bottomLeft] | (form.form.Frame[bottomLeft + 1] << 8), grey);
}

void DisplayTest::swatchColourDialog() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();

    fixture.dialogs->colorAnswer = QColor(255, 0, 0);
    QTest::mouseClick(form.Shape1, Qt::LeftButton);
    // colorPresets records the colour each dialog was opened with. The first one is green, the
    // text colour the form starts with.
    QCOMPARE(fixture.dialogs->colorPresets, QList<QColor>{QColor(0, 255, 0)});
    QCOMPARE(form.form.TextColor, 0x000000FFu);
    QCOMPARE(form.Shape1->brushColor(), QColor(255, 0, 0));

    fixture.dialogs->colorAnswer.reset(); // cancelled
    QTest::mouseClick(form.Shape1, Qt::RightButton);
    // The cancelled dialog did open, and with the colour chosen before, so the unchanged values
    // below come from the cancel and not from an ignored right click.
    QCOMPARE(fixture.dialogs->colorPresets.size(), 2);
    QCOMPARE(fixture.dialogs->colorPresets.back(), QColor(255, 0, 0));
    QCOMPARE(form.form.TextColor, 0x000000FFu);
    QCOMPARE(form.Shape1->brushColor(), QColor(255, 0, 0));
}

void DisplayTest::fontBoxAndPositionBoxes() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    QComboBox& box = *form.ComboBox1;
    // Families of its own, so the test needs none installed.
    box.addItems({"Quuxian Serif", "Quuxian Mono"});

    // Text set from code or typed is not what is remembered...
    box.setEditText("Quuxian Sans");
    QCOMPARE(form.form.FontName, std::string("Courier"));
    // ...a list selection is.
    const int item = box.findText("Quuxian Serif");
    QVERIFY(item > 0);
    box.setCurrentIndex(item);
    // In Qt, setCurrentIndex does not emit activated, which is kept for choices made by the user,
    // so the test emits it to stand for the click.
    emit box.activated(item);
    QCOMPARE(form.form.FontName, std::string("Quuxian Serif"));

    // Type-ahead completion that reaches a list item selects it.
    form.show();
    // Typed keys reach the box only when the window is up and the box can take the focus.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    box.setFocus();
    box.lineEdit()->clear();
    // Both added families begin with "Quuxian ", so the M is the first letter that tells them
    // apart. Completion has to supply the remaining "no".
    QTest::keyClicks(&box, "Quuxian Mo");
    QCOMPARE(box.currentText(), QStringLiteral("Quuxian Mono"));
    // Polls instead of comparing once, as the selection may be taken over only after the event
    // loop has run.
    QTRY_COMPARE(form.form.FontName, std::string("Quuxian Mono"));

    form.XSpinEdit->setValue(176);
    QCOMPARE(form.form.TextX, std::uint8_t{176});
    form.YSpinEdit->setValue(132);
    QCOMPARE(form.form.TextY, std::uint8_t{132});
    // The target field has eight bits, where 500 would wrap to 244. The limit of the box is what
    // keeps the value in range.
    form.XSpinEdit->setValue(500); // clamped by the box
    QCOMPARE(form.form.TextX, std::uint8_t{176});
}

void DisplayTest::modeSequences_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("screens");
    // screens: what the centre of the screen shows after each step: the picture file,
    // "black" after the blackout, or "same" as before the step.
    QTest::newRow("graph, text, stop, text, graph")
        << QStringList{"Text", "STOP", "Text", "Graph"}
        << QStringList{"T1 mode0 labels shown", "-- mode0 labels shown", "T1 mode0 labels shown",
                       "T2 mode1 labels hidden"}
        << QStringList{"black", "same", "same", "file"};
    // STOP leaves GraphMode as it was, so pressing Graph afterwards only restarts Timer2. The
    // picture is loaded from the file again only when coming from text mode, which has blacked it
    // out.
    QTest::newRow("graph, stop, graph does not reload")
        << QStringList{"STOP", "Graph", "Text"}
        << QStringList{"-- mode1 labels hidden", "T2 mode1 labels hidden", "T1 mode0 labels shown"}
        << QStringList{"same", "same", "black"};
}

void DisplayTest::modeSequences() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    QFETCH(QStringList, screens);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, QColor(0, 0, 255));
    qt::MainWindow& form = fixture.start();
    // Needed for ModeState, whose label part would read "hidden" at every step in a window that
    // was never shown.
    form.show();
    QCOMPARE(ModeState(form), QStringLiteral("T2 mode1 labels hidden"));
    // Marks the screen so a reload from the file shows.
    SetBackground(form, FlatPicture({176, 132}, QColor(255, 255, 0)));

    const std::map<QString, QRadioButton*> buttons{
        {"Graph", form.GraphRButton}, {"Text", form.TXTRButton}, {"STOP", form.STOPRButton}};
    for (int i = 0; i < steps.size(); ++i) {
        // The centre lies well inside the blacked-out area, and the text of the single reading is
        // not drawn by these clicks, so its colour tells the picture, the blackout and the yellow
        // mark apart.
        const QColor centreBefore = form.Image1->bitmap().pixelColor(88, 66);
        buttons.at(steps[i])->click();
        QCOMPARE(ModeState(form), states[i]);
        const QColor centre = form.Image1->bitmap().pixelColor(88, 66);
        if (screens[i] == "black") {
            QCOMPARE(centre, QColor(Qt::black));
        } else if (screens[i] == "file") {
            // The picture went through JPEG, so its blue is only roughly 255. The limits still
            // rule out the yellow mark and black, both of which have no blue.
            QVERIFY2(centre.blue() > 200 && centre.red() < 40, qPrintable(centre.name()));
        } else {
            QCOMPARE(centre, centreBefore);
        }
    }
    QVERIFY(fixture.errors->shown.isEmpty());
}

void DisplayTest::blackoutKeepsTopRowAndLeftColumn() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    SetBackground(form, FlatPicture({200, 150}, kBackdrop));
    // A filler that is neither black nor the backdrop, so the values checked below must come from
    // the frame taken on the switch.
    form.form.Frame.fill(0xAA);

    form.TXTRButton->click();

    const QImage& screen = form.Image1->bitmap();
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The black area spans columns 1 to 175 and rows 1 to 131. The picture is larger than
            // the screen so that the pixels beyond 176 by 132 are checked too.
            const bool blackedOut = x >= 1 && x < 176 && y >= 1 && y < 132;
            const QColor expected = blackedOut ? QColor(Qt::black) : kBackdrop;
            if (screen.pixelColor(x, y) != expected) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(screen.pixelColor(x, y).name())));
            }
        }
    }
    // The blackout goes into the background as well as onto the screen, so a later repaint from it
    // does not bring the picture back.
    QCOMPARE(ImageOf(form.form.Background), screen);
    // The frame taken on the switch: the screen in RGB565, bottom row first.
    const int backdrop565 =
        ((kBackdrop.red() >> 3) << 11) | ((kBackdrop.green() >> 2) << 5) | (kBackdrop.blue() >> 3);
    // Turns a screen position into the place in the bottom-up frame: frameAt(0, 0) reads the bytes
    // at 131 * 176 * 2 = 46112 and 46113. The backdrop 20, 40, 100 becomes 2, 10, 12 in RGB565,
    // that is 4428.
    auto frameAt = [&form](int x, int row) {
        const std::size_t at = static_cast<std::size_t>((131 - row) * 176 + x) * 2;
        return form.form.Frame[at] | (form.form.Frame[at + 1] << 8);
    };
    // 176 * 132 pixels of two bytes each.
    QCOMPARE(form.form.Frame.size(), std::size_t{46464});
    QCOMPARE(frameAt(0, 0), backdrop565);
    QCOMPARE(frameAt(100, 0), backdrop565);
    QCOMPARE(frameAt(0, 100), backdrop565);
    QCOMPARE(frameAt(1, 1), 0);
    QCOMPARE(frameAt(175, 131), 0);
}

// A line is twelve characters: the name without its first six, then blanks, then the value at the
// right end. "VTEMP1CPU" with "45" gives "CPU", seven blanks and "45". The cut is by count, so
// "VFAN1CPU" leaves just "PU".
void DisplayTest::textModeLines_data() {
    QTest::addColumn<std::vector<Reading>>("readings");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("bracket shown as blank") << std::vector<Reading>{{"VTEMP1[CPU", "4[5"}}
                                            << QStringList{" CPU     4 5", "", "", "", "", ""};
    // LSKIP takes up no label, so C follows B directly. The seventh value finds no label left and
    // is not shown.
    QTest::newRow("seven values, six labels")
        << std::vector<Reading>{{"VTEMP1A", "1"}, {"VTEMP1B", "2"}, {"LSKIP", "x"},
                                {"VTEMP1C", "3"}, {"VTEMP1D", "4"}, {"VTEMP1E", "5"},
                                {"VTEMP1F", "6"}, {"VTEMP1G", "7"}}
        << QStringList{"A          1", "B          2", "C          3",
                       "D          4", "E          5", "F          6"};
    QTest::newRow("fewer values empty the rest")
        << std::vector<Reading>{{"VTEMP1CPU", "45"}, {"VFAN1CPU", "2100"}}
        << QStringList{"CPU       45", "PU      2100", "", "", "", ""};
    // With no names the tick leaves the labels alone, unlike the row above, where a shorter list
    // empties the ones it does not fill.
    QTest::newRow("no names at all keep the labels")
        << std::vector<Reading>{}
        << QStringList{"stale", "stale", "stale", "stale", "stale", "stale"};
}

void DisplayTest::textModeLines() {
    QFETCH(std::vector<Reading>, readings);
    QFETCH(QStringList, labels);
    FormFixture fixture;
    fixture.writeReadings(readings);
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    // Both pictures are written because one row has no readings at all. The other tests pair
    // back1.jpg with readings and back2.jpg with none.
    fixture.writePicture("back2.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    form.TXTRButton->click();
    for (QLabel* label : form.textLabels()) {
        // Set after the click, so that a label the tick leaves alone can be told from one it
        // empties.
        label->setText("stale");
    }

    form.form.Timer1Timer();

    QStringList shown;
    for (QLabel* label : form.textLabels()) {
        shown.append(label->text());
    }
    QCOMPARE(shown, labels);
    QVERIFY(fixture.errors->shown.isEmpty());
    std::size_t used = 0;
    for (const auto& reading : readings) {
        used += reading.first.startsWith('V') ? 1 : 0;
    }
    // SensorLines holds a line for each used name, including those beyond the six labels: seven in
    // the longest row.
    QCOMPARE(form.form.SensorLines->size(), used);
}

void DisplayTest::textModeErrorLeavesLabels() {
    FormFixture fixture;
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"VTEMP1CPU\"=\"45\"\r\n\"VBAD\"=dword:00000001\r\n");
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    form.TXTRButton->click();
    form.Label1->setText("before");

    // The second value is a dword where the tick expects text, which makes it throw. The labels
    // are filled only after all values have been read, so the first one keeps its old text
    // although its line is already in SensorLines.
    QVERIFY_THROWS_EXCEPTION(std::exception, form.form.Timer1Timer());
    QCOMPARE(form.Label1->text(), QStringLiteral("before"));
    QCOMPARE(form.form.SensorLines->size(), std::size_t{1});
}

void DisplayTest::greyRamp_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<bool>("inTextMode");
    QTest::newRow("screen-sized, graph mode") << QSize(176, 132) << false;
    QTest::newRow("larger picture, text mode") << QSize(300, 200) << true;
}

void DisplayTest::greyRamp() {
    QFETCH(QSize, pictureSize);
    QFETCH(bool, inTextMode);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    if (inTextMode) {
        form.TXTRButton->click();
    }
    const QColor outside(200, 10, 10);
    SetBackground(form, FlatPicture(pictureSize, outside));
    // The timers are noted so that the end of the test can show that the button changes the
    // picture and not the mode.
    const bool timer1 = form.Timer1->isEnabled();
    const bool timer2 = form.Timer2->isEnabled();

    form.CLRButton->click();

    const QImage& screen = form.Image1->bitmap();
    QCOMPARE(screen.size(), pictureSize);
    for (int y = 0; y < pictureSize.height(); ++y) {
        for (int x = 0; x < pictureSize.width(); ++x) {
            // The ramp darkens by one level a row, from 132 at the top to 0 at row 132: row 100 is
            // 32. It has 133 rows, one more than the screen shows, and only the larger picture has
            // room for the last one.
            const bool inBand = x < 176 && y <= 132;
            const QColor expected = inBand ? QColor(132 - y, 132 - y, 132 - y) : outside;
            if (screen.pixelColor(x, y) != expected) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(screen.pixelColor(x, y).name())));
            }
        }
    }
    // The ramp is stored in the background too, so the next tick draws its text over it.
    QCOMPARE(ImageOf(form.form.Background), screen);
    QCOMPARE(form.Timer1->isEnabled(), timer1);
    QCOMPARE(form.Timer2->isEnabled(), timer2);
}

void DisplayTest::logoButton_data() {
    QTest::addColumn<QString>("answer"); // "" for a cancelled dialog
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error");
    QTest::newRow("confirmed picture") << "other.jpg" << true << "";
    QTest::newRow("cancelled") << "" << false << "";
    QTest::newRow("missing file") << "missing.jpg" << false << "Cannot open file %1.";
    QTest::newRow("not a JPEG") << "notes.jpg" << false << "JPEG error #52.";
}

void DisplayTest::logoButton() {
    QFETCH(QString, answer);
    QFETCH(bool, loads);
    QFETCH(QString, error);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, QColor(0, 0, 255));
    fixture.writePicture("other.jpg", {240, 160}, QColor(255, 0, 0));
    {
        // The inner block closes the file, which makes sure its text is on disk before the button
        // tries to read it as a picture.
        QFile notes(fixture.path("notes.jpg"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("just some text, not a picture\n");
    }
    qt::MainWindow& form = fixture.start();
    const QImage before = ImageOf(form.form.Background);
    const QString fullPath = answer.isEmpty() ? QString() : fixture.path(answer);
    // With pictureAnswer left unset the dialog counts as cancelled.
    if (!answer.isEmpty()) {
        fixture.dialogs->pictureAnswer = fullPath;
    }
    const bool timer2 = form.Timer2->isEnabled();

    form.OpenBackButton->click();

    QCOMPARE(fixture.dialogs->pictureRequests, 1);
    // The chosen path is kept even if the file is missing or is no JPEG. In those rows only the
    // background stays as it was, and just a cancelled dialog leaves the path alone.
    QCOMPARE(form.form.Logo1Path,
             answer.isEmpty() ? std::string("back1.jpg") : PathBytesFromText(fullPath));
    QCOMPARE(fixture.errors->shown,
             error.isEmpty() ? QStringList() : QStringList{QString(error).replace("%1", fullPath)});
    if (loads) {
        // Of a picture larger than the screen only the part the screen shows is kept.
        QCOMPARE(ImageOf(form.form.Background).size(), QSize(176, 132));
        // Red can only come from other.jpg and blue from back1.jpg. Limits are used because JPEG
        // does not keep colours exact.
        QVERIFY(form.Image1->bitmap().pixelColor(88, 66).red() > 200);
    } else {
        QCOMPARE(ImageOf(form.form.Background), before);
        QVERIFY(form.Image1->bitmap().pixelColor(88, 66).blue() > 200);
    }
    QCOMPARE(form.Timer2->isEnabled(), timer2);
}

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DisplayTest)
#include "tst_display.moc"
