// Only the screen's 176 x 132 corner of a picture is kept and drawn on: the screen, the
// frame and the errors of the readings stay what they are for a picture of any size.

#include "FormFixture.h"

#include "qt/ImageFrame.h"
#include "qt/ImagePixels.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

const QColor kBackdrop(20, 40, 100);

// Colours that change across the whole corner, so a pixel from the wrong place shows.
QImage PatternPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            picture.setPixelColor(x, y, QColor((x * 3) % 256, (y * 5) % 256, (x + y) % 256));
        }
    }
    return picture;
}

int Rgb565Of(QRgb pixel) {
    return ((qRed(pixel) >> 3) << 11) | ((qGreen(pixel) >> 2) << 5) | (qBlue(pixel) >> 3);
}

int FrameAt(const ScreenFrame& frame, int x, int row) {
    const std::size_t at = static_cast<std::size_t>((131 - row) * 176 + x) * 2;
    return frame[at] | (frame[at + 1] << 8);
}

int LargestChannelDifference(QRgb actual, QRgb expected) {
    return std::max({std::abs(qRed(actual) - qRed(expected)),
                     std::abs(qGreen(actual) - qGreen(expected)),
                     std::abs(qBlue(actual) - qBlue(expected))});
}

// What the window shows in the screen's place.
QImage ScreenShown(qt::MainWindow& form) {
    return form.grab(QRect(0, 0, 176, 132)).toImage().convertToFormat(QImage::Format_RGB32);
}

int ChangedPixels(const QImage& screen, QRect area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            changed += screen.pixelColor(x, y) != kBackdrop ? 1 : 0;
        }
    }
    return changed;
}

} // namespace

class ScreenCornerTest : public QObject {
    Q_OBJECT
private slots:
    void frameIsWhatTheScreenShows_data();
    void frameIsWhatTheScreenShows();
    void linesOffTheScreenAreStillRead_data();
    void linesOffTheScreenAreStillRead();
    void linesPartlyOnTheScreenAreDrawn_data();
    void linesPartlyOnTheScreenAreDrawn();
};

void ScreenCornerTest::frameIsWhatTheScreenShows_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::newRow("4000 x 3000") << QSize(4000, 3000);
    QTest::newRow("screen-sized") << QSize(176, 132);
    QTest::newRow("smaller than the screen") << QSize(100, 50);
}

void ScreenCornerTest::frameIsWhatTheScreenShows() {
    QFETCH(QSize, pictureSize);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    const QImage picture = PatternPicture(pictureSize);
    QVERIFY(picture.save(fixture.path("back1.jpg"), "JPEG", 100));
    qt::MainWindow& form = fixture.start();
    form.form.Frame.fill(0);
    form.form.Timer2Timer();
    QVERIFY(fixture.errors->shown.isEmpty());

    const QSize kept = pictureSize.boundedTo(QSize(176, 132));
    QCOMPARE(ImageOf(form.form.Background).size(), kept);
    QCOMPARE(ImageOf(form.form.Background).format(), QImage::Format_RGB32);

    const QImage shown = ScreenShown(form);
    // The picture as Qt's own decoder reads it, to within the two decoders' rounding.
    const QImage reference =
        QImage(fixture.path("back1.jpg")).convertToFormat(QImage::Format_RGB32);
    const QRgb grey = kWindowGrey.rgb();
    for (int y = 0; y < 132; ++y) {
        for (int x = 0; x < 176; ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (FrameAt(form.form.Frame, x, y) != Rgb565Of(pixel)) {
                QFAIL(qPrintable(QStringLiteral("frame at %1,%2: %3, the screen shows %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(FrameAt(form.form.Frame, x, y))
                                     .arg(Rgb565Of(pixel))));
            }
            const bool onPicture = x < kept.width() && y < kept.height();
            const bool belowTheLine = y >= 30; // the one reading is drawn at the top
            if (onPicture && belowTheLine &&
                LargestChannelDifference(pixel, reference.pixel(x, y)) > 12) {
                QFAIL(
                    qPrintable(QStringLiteral("screen at %1,%2: %3, the picture has %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(QColor(pixel).name(), reference.pixelColor(x, y).name())));
            }
            if (!onPicture && pixel != grey) {
                QFAIL(qPrintable(QStringLiteral("screen at %1,%2: %3 beside the picture")
                                     .arg(x)
                                     .arg(y)
                                     .arg(QColor(pixel).name())));
            }
        }
    }
}

void ScreenCornerTest::linesOffTheScreenAreStillRead_data() {
    QTest::addColumn<int>("textX");
    QTest::addColumn<int>("textY");
    // The faulty reading is the third line: top at textY + 40.
    QTest::newRow("below the bottom edge") << 0 << 100;
    QTest::newRow("top exactly at the bottom edge") << 0 << 92;
    QTest::newRow("right of the right edge") << 176 << 0;
}

void ScreenCornerTest::linesOffTheScreenAreStillRead() {
    QFETCH(int, textX);
    QFETCH(int, textY);
    FormFixture fixture;
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"VTEMP1CPU\"=\"45\"\r\n\"VFAN1CPU\"=\"2100\"\r\n"
                      "\"VBAD\"=dword:00000001\r\n");
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    form.XSpinEdit->setValue(textX);
    form.YSpinEdit->setValue(textY);

    emit form.Timer2->timeout();
    QCOMPARE(fixture.errors->shown, QStringList{"Invalid data type for 'VBAD'"});
}

void ScreenCornerTest::linesPartlyOnTheScreenAreDrawn_data() {
    QTest::addColumn<int>("textX");
    QTest::addColumn<int>("textY");
    QTest::addColumn<QRect>("visiblePart");
    QTest::newRow("a few rows at the bottom") << 0 << 124 << QRect(0, 124, 176, 8);
    QTest::newRow("a few columns at the right") << 166 << 40 << QRect(166, 40, 10, 22);
}

void ScreenCornerTest::linesPartlyOnTheScreenAreDrawn() {
    QFETCH(int, textX);
    QFETCH(int, textY);
    QFETCH(QRect, visiblePart);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    QImage flat(176, 132, QImage::Format_RGB32);
    flat.fill(kBackdrop);
    form.form.Background = PictureOf(flat);
    form.XSpinEdit->setValue(textX);
    form.YSpinEdit->setValue(textY);

    form.form.Timer2Timer();

    const QImage& screen = form.Image1->bitmap();
    const int changed = ChangedPixels(screen, QRect(0, 0, 176, 132));
    QVERIFY(changed > 5);
    QCOMPARE(ChangedPixels(screen, visiblePart), changed);
}

QTEST_MAIN(ScreenCornerTest)
#include "tst_screen_corner.moc"
