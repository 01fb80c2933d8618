// What goes to the output device: the screen as it shows, text-mode labels included, sent
// whenever the screen changes; nothing made when nothing takes frames; a failing device
// reported once.

#include "FormFixture.h"

#include "qt/ImageFrame.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <map>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

const QByteArray kSettings = "[GRAPH]\r\nlogo1=back1.jpg\r\nlogo2=back2.jpg\r\nmode=1\r\n";

/// The window's own drawing of its screen area, labels and all, as a frame stores it.
ScreenFrame ScreenAsFrame(qt::MainWindow& form) {
    const QImage screen = form.grab(QRect(0, 0, kScreenWidth, kScreenHeight))
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    ScreenFrame frame;
    GrabFrame(screen, frame);
    return frame;
}

QRgb FramePixel(const ScreenFrame& frame, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(kScreenHeight - 1 - y) * kScreenWidth + x) * 2;
    const int value = frame[at] | (frame[at + 1] << 8);
    return qRgb((value >> 11) << 3, ((value >> 5) & 0x3F) << 2, (value & 0x1F) << 3);
}

int WhitePixels(const ScreenFrame& frame) {
    int count = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            count += FramePixel(frame, x, y) == qRgb(248, 252, 248) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class ScreenOutputTest : public QObject {
    Q_OBJECT
private slots:
    void deviceComesFromTheOutputSection_data();
    void deviceComesFromTheOutputSection();
    void noOutputMakesNoFrame();
    void frameIsTheScreenWithItsLabels();
    void everyChangeOfTheScreenGoesOut_data();
    void everyChangeOfTheScreenGoesOut();
    void stopFreezesTheOutput();
    void failingDeviceIsReportedOnceAndResumes();
    void tickFailingPartWayGoesOutAsShown();
};

void ScreenOutputTest::deviceComesFromTheOutputSection_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("section");
    QTest::newRow("no section") << kSettings << "auto" << QByteArray();
    QTest::newRow("a framebuffer") << kSettings + "[OUTPUT]\r\ndevice=/dev/fb1\r\n"
                                   << "/dev/fb1" << QByteArray("[OUTPUT]\r\ndevice=/dev/fb1\r\n");
    QTest::newRow("a file, any case of names")
        << QByteArray("[output]\r\nDevice = /run/lcd/screen.raw\r\n") + kSettings
        << "/run/lcd/screen.raw" << QByteArray("[output]\r\nDevice = /run/lcd/screen.raw\r\n");
    QTest::newRow("empty") << kSettings + "[OUTPUT]\r\ndevice=\r\n"
                           << "" << QByteArray("[OUTPUT]\r\ndevice=\r\n");
}

void ScreenOutputTest::deviceComesFromTheOutputSection() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, device);
    QFETCH(QByteArray, section);
    FormFixture fixture;
    fixture.writeSettings(settings);
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    FormSeams seams = fixture.seams();
    QStringList asked;
    seams.sources.openFrameOutput = [&asked](const std::string& name) {
        asked.append(QString::fromStdString(name));
        return std::shared_ptr<FrameOutput>();
    };
    fixture.form = std::make_unique<qt::MainWindow>(seams);

    QCOMPARE(asked, QStringList{device});
    // The section is the user's: the close keeps it as it was, and adds none.
    QVERIFY(fixture.form->close());
    QFile saved(fixture.path("settings.ini"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    if (section.isEmpty()) {
        QVERIFY2(!text.toLower().contains("[output]"), text.constData());
    } else {
        QVERIFY2(text.contains(section), text.constData());
    }
}

void ScreenOutputTest::noOutputMakesNoFrame() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    FormSeams seams = fixture.seams();
    seams.sources.openFrameOutput = [](const std::string&) {
        return std::shared_ptr<FrameOutput>();
    };
    fixture.form = std::make_unique<qt::MainWindow>(seams);
    qt::MainWindow& form = *fixture.form;
    form.form.Frame.fill(0xAA);

    form.form.Timer2Timer();
    form.CLRButton->click();
    form.TXTRButton->click();
    form.form.Timer1Timer();

    QCOMPARE(form.form.Frame, [] {
        ScreenFrame untouched;
        untouched.fill(0xAA);
        return untouched;
    }());
    QVERIFY(fixture.errors->shown.isEmpty());
}

void ScreenOutputTest::frameIsTheScreenWithItsLabels() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}, {"VFAN1CPU", "2100"}, {"VVOLT1CPU", "1.21"}});
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();

    form.form.Timer2Timer();
    QCOMPARE(fixture.frames->last, ScreenAsFrame(form));
    QCOMPARE(WhitePixels(fixture.frames->last), 0);

    form.TXTRButton->click();
    form.form.Timer1Timer();
    QCOMPARE(fixture.frames->last, ScreenAsFrame(form));
    QVERIFY(WhitePixels(fixture.frames->last) > 150); // three lines of white text
    QCOMPARE(FramePixel(fixture.frames->last, 170, 125), qRgb(0, 0, 0));

    // Hidden in the notification area, the labels still show on the device.
    form.show();
    form.hide();
    form.form.Timer1Timer();
    QVERIFY(WhitePixels(fixture.frames->last) > 150);

    // Back in graph mode the labels are gone from the frame too.
    form.GraphRButton->click();
    form.form.Timer2Timer();
    QCOMPARE(WhitePixels(fixture.frames->last), 0);
    QCOMPARE(fixture.frames->last, ScreenAsFrame(form));
}

void ScreenOutputTest::everyChangeOfTheScreenGoesOut_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QRgb>("nearBottomRight"); // pixel (170, 125), as 5-6-5 keeps it
    const QRgb ramp = qRgb(0, 4, 0);           // grey 7
    const QRgb blackout = qRgb(0, 0, 0);       // text mode's black screen
    const QRgb red = qRgb(248, 0, 0);          // the picture LOGO loads
    const QRgb picture = qRgb(0, 0, 136);
    QTest::newRow("Clear in graph mode") << "graph"
                                         << "clear" << ramp;
    QTest::newRow("Clear in text mode") << "text"
                                        << "clear" << ramp;
    QTest::newRow("LOGO in graph mode") << "graph"
                                        << "logo" << red;
    QTest::newRow("LOGO in text mode") << "text"
                                       << "logo" << red;
    QTest::newRow("into text mode") << "graph"
                                    << "text" << blackout;
    QTest::newRow("into graph mode") << "text"
                                     << "graph" << picture;
}

void ScreenOutputTest::everyChangeOfTheScreenGoesOut() {
    QFETCH(QString, mode);
    QFETCH(QString, action);
    QFETCH(QRgb, nearBottomRight);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, QColor(0, 0, 139));
    fixture.writePicture("red.jpg", {176, 132}, Qt::red);
    fixture.dialogs->pictureAnswer = fixture.path("red.jpg");
    qt::MainWindow& form = fixture.start();
    (mode == "text" ? form.TXTRButton : form.GraphRButton)->click();
    const int before = fixture.frames->offered;

    const std::map<QString, std::function<void()>> actions = {
        {"clear", [&] { form.CLRButton->click(); }},
        {"logo", [&] { form.OpenBackButton->click(); }},
        {"text", [&] { form.TXTRButton->click(); }},
        {"graph", [&] { form.GraphRButton->click(); }},
    };
    actions.at(action)();

    QCOMPARE(fixture.frames->offered, before + 1);
    QCOMPARE(fixture.frames->last, ScreenAsFrame(form));
    QCOMPARE(FramePixel(fixture.frames->last, 170, 125), nearBottomRight);
    QVERIFY(fixture.errors->shown.isEmpty());
}

void ScreenOutputTest::stopFreezesTheOutput() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.frames->offered >= 2, 3000); // the start, then a tick
    form.STOPRButton->click();
    const int stopped = fixture.frames->offered;
    const ScreenFrame frozen = fixture.frames->last;

    QTest::qWait(2500);

    QCOMPARE(fixture.frames->offered, stopped);
    QCOMPARE(fixture.frames->last, frozen);
}

void ScreenOutputTest::failingDeviceIsReportedOnceAndResumes() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    fixture.frames->refusal = "Unable to show the screen on /dev/fb1: No such device";
    qt::MainWindow& form = fixture.start();

    for (int tick = 0; tick < 3; ++tick) {
        form.form.Timer2Timer();
    }
    form.TXTRButton->click();
    form.form.Timer1Timer();

    // The error box's text, as the window shows every error.
    QCOMPARE(fixture.errors->shown,
             QStringList{"Unable to show the screen on /dev/fb1: No such device."});
    QCOMPARE(fixture.frames->taken, 0);
    QVERIFY(fixture.frames->offered >= 6); // every change was still offered
    QVERIFY(form.Timer1->isEnabled());     // and the display went on

    fixture.frames->refusal.clear();
    form.form.Timer1Timer();
    QCOMPARE(fixture.frames->taken, 1);
    QCOMPARE(fixture.frames->last, ScreenAsFrame(form));

    fixture.frames->refusal = "Unable to show the screen on /dev/fb1: No such device";
    form.form.Timer1Timer();
    QCOMPARE(fixture.errors->shown.size(), 1); // later failures stay quiet
}

void ScreenOutputTest::tickFailingPartWayGoesOutAsShown() {
    FormFixture fixture;
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    // A reading, then a value that is no text: each tick ends with an error after one line.
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"Value.TCPU\"=\"45\"\r\n"
                      "\"Value.XBAD\"=dword:00000001\r\n");
    qt::MainWindow& form = fixture.start();
    form.CLRButton->click(); // the screen without its line, sent
    const ScreenFrame cleared = fixture.frames->last;
    QVERIFY_THROWS_EXCEPTION(std::exception, form.form.Timer2Timer());
    QVERIFY(fixture.frames->last != cleared);
    QCOMPARE(fixture.frames->last, ScreenAsFrame(form));
}

QTEST_MAIN(ScreenOutputTest)
#include "tst_screen_output.moc"
