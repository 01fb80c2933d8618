// A graph tick draws again only where a line changed, and hidden with nothing taking frames
// it draws nothing until the window shows: the screen is, pixel for pixel, what a tick that
// draws every line over a fresh copy of the background makes.

#include "FormFixture.h"

#include "qt/ImagePixels.h"
#include "qt/ScreenText.h"
#include "qt/TextLines.h"
#include "sensors/SensorFeed.h"
#include "shared/ReadingLevels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStaticText>
#include <QTest>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

/// A picture whose every pixel differs from its neighbours', so a piece put back in the
/// wrong place shows.
QImage Gradient(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
        }
    }
    return picture;
}

/// The screen as a tick makes it that lays out and draws every line over a fresh copy of
/// the background, in order.
QImage WholeRedraw(const qt::MainWindow& form) {
    QImage screen = ImageOf(form.form.Background).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&screen);
    painter.setClipRect(0, 0, 176, 132);
    painter.setFont(ScreenFont(form.ComboBox1->currentText(), 16, 96, form.BoldCHK->isChecked()));
    int y = form.form.TextY;
    for (std::size_t i = 0; i < form.form.SensorNames->size(); ++i) {
        const std::string& name = (*form.form.SensorNames)[i];
        if (!name.starts_with('V')) {
            continue;
        }
        // The thresholds the tests set lie far from every value: no hysteresis comes in.
        std::uint32_t colour = form.form.TextColor;
        const std::optional<double> number =
            LeadingNumber(ReadSensorText(*form.form.SensorKey, name));
        if (number && i < form.form.ShownReadings.size()) {
            const ShownReading& shown = form.form.ShownReadings[i];
            switch (NextLevel(*number, shown.warning, shown.critical, ReadingLevel::Normal)) {
            case ReadingLevel::Normal:
                break;
            case ReadingLevel::Warning:
                colour = form.form.Choices.warningColour;
                break;
            case ReadingLevel::Critical:
                colour = form.form.Choices.criticalColour;
                break;
            }
        }
        painter.setPen(ColorFromRgbValue(colour));
        const std::string line =
            FormatSensorLine(*form.form.SensorKey, name, form.FNameCHK->isChecked(), ' ');
        if (form.form.TextX < 176 && y < 132) {
            QStaticText text(ScreenLine(line));
            text.setTextFormat(Qt::PlainText);
            painter.drawStaticText(QPoint(form.form.TextX, y), text);
        }
        y += 20;
    }
    return screen;
}

std::vector<Reading> Readings(const QStringList& values) {
    std::vector<Reading> readings;
    for (int i = 0; i < values.size(); ++i) {
        readings.emplace_back(QStringLiteral("VTEMP%1Sensor").arg(i), values[i]);
    }
    return readings;
}

/// The regions the screen control is asked to repaint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* screen, std::function<void()> onPaint = {})
        : onPaint_(std::move(onPaint)) {
        screen->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            if (onPaint_) {
                onPaint_();
            }
        }
        return false;
    }
    QRegion painted;

private:
    std::function<void()> onPaint_;
};

/// What changes between two ticks.
enum class Change { Readings, Place, Colour, Thresholds, Bold, FullString, Background };

} // namespace

Q_DECLARE_METATYPE(Change)

class GraphRedrawTest : public QObject {
    Q_OBJECT
private slots:
    void ticksMakeWhatAWholeRedrawMakes_data();
    void ticksMakeWhatAWholeRedrawMakes();
    void onlyChangedLinesAreRepainted();
    void hiddenWithoutOutputDrawsOnceShown();
};

void GraphRedrawTest::ticksMakeWhatAWholeRedrawMakes_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QList<QStringList>>("ticks");
    QTest::addColumn<Change>("change");

    // Lines 20 pixels apart in a 21-pixel face overlap their neighbours.
    const QList<QStringList> everySecond{
        {"41 °C", "1875", "12.1 V", "AVATAR", "To", "55 %", "9"},
        {"42 °C", "1875", "12.1 V", "AVATAR", "To", "56 %", "9"},
        {"42 °C", "1890", "12.1 V", "AVATAR", "To", "56 %", "9"},
        {"43 °C", "1890", "12.15 V", "WAVY", "To", "100 %", "9"},
        {"43 °C", "1890", "12.15 V", "WAVY", "To", "100 %", "9"},
        {"", "gjpqy", "ÀÉÎ", "", "Ty", "5", "10"},
        {"41 °C", "1875", "12.1 V", "AVATAR", "To", "55 %", "9"},
    };
    QTest::newRow("readings change") << QSize(176, 132) << everySecond << Change::Readings;
    QTest::newRow("on a large picture") << QSize(400, 300) << everySecond << Change::Readings;
    QTest::newRow("on a small picture") << QSize(120, 70) << everySecond << Change::Readings;
    const QList<QStringList> steady(4, everySecond.front());
    QTest::newRow("the text moves") << QSize(176, 132) << steady << Change::Place;
    QTest::newRow("the colour changes") << QSize(176, 132) << steady << Change::Colour;
    QTest::newRow("lines pass thresholds, their texts the same")
        << QSize(176, 132) << steady << Change::Thresholds;
    QTest::newRow("bold changes") << QSize(176, 132) << steady << Change::Bold;
    QTest::newRow("full string changes") << QSize(176, 132) << steady << Change::FullString;
    QTest::newRow("the picture changes") << QSize(176, 132) << steady << Change::Background;
}

void GraphRedrawTest::ticksMakeWhatAWholeRedrawMakes() {
    QFETCH(QSize, pictureSize);
    QFETCH(QList<QStringList>, ticks);
    QFETCH(Change, change);
    FormFixture fixture;
    fixture.writeReadings(Readings(ticks.front()));
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    qt::MainWindow& form = fixture.start();
    form.form.Background = PictureOf(Gradient(pictureSize));
    form.showPicture(form.form.Background);
    form.XSpinEdit->setValue(3);
    form.YSpinEdit->setValue(2);

    for (int tick = 0; tick < ticks.size(); ++tick) {
        fixture.writeReadings(Readings(ticks[tick]));
        if (tick > 0) {
            switch (change) {
            case Change::Readings:
                break;
            case Change::Place:
                form.XSpinEdit->setValue(3 + tick * 5);
                form.YSpinEdit->setValue(2 + tick * 3);
                break;
            case Change::Colour:
                form.form.TextColor = 0x000000FFu << (8 * (tick % 3));
                break;
            case Change::Thresholds:
                // Every line in turn the text colour, past warning, past critical.
                for (std::size_t i = 0; i < form.form.ShownReadings.size(); ++i) {
                    const std::size_t turn = (i + static_cast<std::size_t>(tick)) % 3;
                    form.form.ShownReadings[i].warning =
                        turn == 1 ? std::optional<double>(-1000) : std::nullopt;
                    form.form.ShownReadings[i].critical =
                        turn == 2 ? std::optional<double>(-1000) : std::nullopt;
                }
                break;
            case Change::Bold:
                form.BoldCHK->setChecked(tick % 2 == 0);
                break;
            case Change::FullString:
                form.FNameCHK->setChecked(tick % 2 == 0);
                break;
            case Change::Background:
                form.CLRButton->click();
                break;
            }
        }
        form.form.Timer2Timer();
        const QImage expected = WholeRedraw(form);
        const QImage& screen = form.Image1->bitmap();
        QCOMPARE(screen.size(), expected.size());
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                if (screen.pixel(x, y) != expected.pixel(x, y)) {
                    QFAIL(qPrintable(QStringLiteral("tick %1: pixel %2,%3 is %4, not %5")
                                         .arg(tick)
                                         .arg(x)
                                         .arg(y)
                                         .arg(screen.pixelColor(x, y).name(),
                                              expected.pixelColor(x, y).name())));
                }
            }
        }
    }
    QVERIFY(fixture.errors->shown.isEmpty());
}

void GraphRedrawTest::onlyChangedLinesAreRepainted() {
    FormFixture fixture;
    QStringList values{"41 °C", "1875", "12.1 V", "AVATAR", "To", "55 %"};
    fixture.writeReadings(Readings(values));
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    qt::MainWindow& form = fixture.start();
    form.XSpinEdit->setValue(0);
    form.YSpinEdit->setValue(0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.form.Timer2Timer();
    QCoreApplication::processEvents();
    PaintRecorder recorder(form.Image1);

    form.form.Timer2Timer();
    QCoreApplication::processEvents();
    QVERIFY2(recorder.painted.isEmpty(), "nothing changed, yet the screen was repainted");

    values[4] = "Ty"; // the fifth line, at y = 80
    fixture.writeReadings(Readings(values));
    form.form.Timer2Timer();
    QCoreApplication::processEvents();
    const QRect repainted = recorder.painted.boundingRect();
    QVERIFY(!repainted.isEmpty());
    // Its glyphs with a few pixels more for antialiasing, and nothing of the lines above
    // the one over it.
    QVERIFY2(repainted.top() >= 60 && repainted.bottom() < 132 && repainted.height() < 50,
             qPrintable(QStringLiteral("repainted rows %1 to %2")
                            .arg(repainted.top())
                            .arg(repainted.bottom())));
    QVERIFY(form.Image1->bitmap() == WholeRedraw(form).convertToFormat(QImage::Format_RGB32));
    QVERIFY(fixture.errors->shown.isEmpty());
}

void GraphRedrawTest::hiddenWithoutOutputDrawsOnceShown() {
    FormFixture fixture;
    fixture.writeReadings(Readings({"41 °C", "1875"}));
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    FormSeams seams = fixture.seams();
    seams.sources.openFrameOutput = nullptr; // no [OUTPUT] device: nothing takes frames
    fixture.form = std::make_unique<qt::MainWindow>(seams);
    qt::MainWindow& form = *fixture.form;
    const QImage bare = form.Image1->bitmap().copy();

    form.form.Timer2Timer();
    QCOMPARE(form.Image1->bitmap(), bare);

    // Unreadable readings are still read, so the error shows.
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"VTEMP0Sensor\"=\"45\"\r\n\"VTEMP1Sensor\"=dword:00000001\r\n");
    QVERIFY_THROWS_EXCEPTION(std::exception, form.form.Timer2Timer());
    QCOMPARE(form.Image1->bitmap(), bare);

    fixture.writeReadings(Readings({"39 °C", "1900"}));
    form.form.Timer2Timer();
    QCOMPARE(form.Image1->bitmap(), bare);

    // The screen is up to date by the window's first paint.
    const QImage expected = WholeRedraw(form);
    std::optional<bool> upToDateAtFirstPaint;
    PaintRecorder recorder(form.Image1, [&] {
        if (!upToDateAtFirstPaint) {
            upToDateAtFirstPaint = form.Image1->bitmap() == expected;
        }
    });
    QVERIFY(form.Image1->bitmap() != expected);
    form.show();
    QVERIFY(form.Image1->bitmap() == expected);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(upToDateAtFirstPaint.has_value());
    QVERIFY(*upToDateAtFirstPaint);

    // Shown, the ticks draw again.
    fixture.writeReadings(Readings({"40 °C", "1910"}));
    form.form.Timer2Timer();
    QVERIFY(form.Image1->bitmap() == WholeRedraw(form));
}

QTEST_MAIN(GraphRedrawTest)
#include "tst_graph_redraw.moc"
