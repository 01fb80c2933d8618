// What a reading's text may do to the window: whatever it holds, a reading is one line
// on the screen, stays inside the screen, and costs no more than what can be seen of it.

#include "FormFixture.h"

#include "qt/ImagePixels.h"
#include "qt/TextLines.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

const QColor kBackdrop(20, 40, 100);

/// A hive file with one string value given as UTF-16LE bytes, the way regedit spells a
/// string holding characters a quoted string cannot.
QByteArray HiveWithRawString(const QString& name, const QString& value) {
    QByteArray hex;
    for (const QChar c : value + QChar(0)) {
        hex += QByteArray::number(c.unicode() & 0xFF, 16).rightJustified(2, '0') + ',' +
               QByteArray::number(c.unicode() >> 8, 16).rightJustified(2, '0') + ',';
    }
    hex.chop(1);
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n\"" +
           name.toUtf8() + "\"=hex(1):" + hex + "\r\n";
}

QRegion ChangedPixels(const QImage& screen, QColor backdrop) {
    QRegion changed;
    for (int y = 0; y < 132; ++y) {
        for (int x = 0; x < 176; ++x) {
            if (screen.pixelColor(x, y) != backdrop) {
                changed += QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

/// Clicks a radio button the way a person does: at a point of its box, through the
/// window, so whatever lies on top of it there takes the click instead.
void ClickThroughWindow(qt::MainWindow& form, QRadioButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect box =
        button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button);
    const QPoint at = button->mapTo(&form, box.center());
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
}

} // namespace

Q_DECLARE_METATYPE(std::string)

class ReadingTextTest : public QObject {
    Q_OBJECT
private slots:
    void screenLine_data();
    void screenLine();
    void lineBreakInTextModeStaysOnTheScreen();
    void lineBreakInGraphModeDrawsOneLine();
    void hugeReadingTicksWithoutStalling_data();
    void hugeReadingTicksWithoutStalling();
};

void ReadingTextTest::screenLine_data() {
    QTest::addColumn<std::string>("line");
    QTest::addColumn<QString>("shown");
    const QString replacement(QChar::ReplacementCharacter);
    QTest::newRow("plain") << std::string("CPU       45") << "CPU       45";
    QTest::newRow("empty") << std::string() << "";
    QTest::newRow("line feed, carriage return, tab") << std::string("4\r\n5\t6") << "4  5 6";
    QTest::newRow("other C0 controls and DEL") << std::string("a\x01\x1b\x1f\x7f"
                                                              "b")
                                               << "a    b";
    QTest::newRow("C1 next-line control") << std::string("a\xC2\x85"
                                                         "b")
                                          << "a b";
    QTest::newRow("line and paragraph separators") << std::string("a\xE2\x80\xA8"
                                                                  "b\xE2\x80\xA9"
                                                                  "c")
                                                   << "a b c";
    QTest::newRow("degree sign is one character") << std::string("41 \xC2\xB0"
                                                                 "C")
                                                  << QString::fromUtf8("41 \xC2\xB0"
                                                                       "C");
    QTest::newRow("outside the basic plane")
        << std::string("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("Windows-1252 byte") << std::string("caf\xE9") << "caf" + replacement;
    QTest::newRow("truncated sequence, a mark a byte")
        << std::string("\xE2\x82") << replacement + replacement;
    QTest::newRow("overlong slash") << std::string("\xC0\xAF") << replacement + replacement;
    QTest::newRow("encoded surrogate")
        << std::string("\xED\xA0\x80") << replacement + replacement + replacement;
    QTest::newRow("beyond Unicode") << std::string("\xF4\x90\x80\x80") << replacement.repeated(4);
    QTest::newRow("cut to what a screen line can show")
        << std::string(10000, 'A') << QString(kMaxScreenLineCharacters, QLatin1Char('A'));
    std::string degrees;
    for (int i = 0; i < 200; ++i) {
        degrees += "\xC2\xB0";
    }
    QTest::newRow("cut counts characters, not bytes")
        << degrees << QString::fromUtf8("\xC2\xB0").repeated(kMaxScreenLineCharacters);
    QTest::newRow("cut counts each invalid byte")
        << std::string(300, '\xFF') << replacement.repeated(kMaxScreenLineCharacters);
}

void ReadingTextTest::screenLine() {
    QFETCH(std::string, line);
    QFETCH(QString, shown);
    QCOMPARE(ScreenLine(line), shown);
}

void ReadingTextTest::lineBreakInTextModeStaysOnTheScreen() {
    FormFixture fixture;
    fixture.writeHive(HiveWithRawString("VTEMP1CPU", "45\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
                                                     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
                                                     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nend"));
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ClickThroughWindow(form, form.TXTRButton);
    QVERIFY(form.TXTRButton->isChecked());

    form.form.Timer1Timer();

    for (QLabel* label : form.textLabels()) {
        QVERIFY2(kScreenArea.contains(label->geometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                .arg(label->text())
                                .arg(label->x())
                                .arg(label->y())
                                .arg(label->width())
                                .arg(label->height())));
    }
    QVERIFY(form.Label1->text().startsWith(QStringLiteral("CPU45   ")));
    QVERIFY(!form.Label1->text().contains(QLatin1Char('\n')));
    QVERIFY(form.Label1->height() < 40); // one line of a 21-pixel font

    // The Graph Mode button below the screen still takes the user's click.
    ClickThroughWindow(form, form.GraphRButton);
    QVERIFY(form.GraphRButton->isChecked());
    QVERIFY(form.Timer2->isEnabled());
}

void ReadingTextTest::lineBreakInGraphModeDrawsOneLine() {
    FormFixture fixture;
    fixture.writeHive(HiveWithRawString("VTEMP1CPU", QStringLiteral("4\n5\r\n6\u20287\u20298\x0b"
                                                                    "9")));
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    QImage flat(176, 132, QImage::Format_RGB32);
    flat.fill(kBackdrop);
    form.form.Background = PictureOf(flat);
    form.YSpinEdit->setValue(30);

    form.form.Timer2Timer();

    // Qt breaks a text at a line or paragraph separator: a second line would start some
    // 20 pixels below the first.
    const QRect drawn = ChangedPixels(form.Image1->bitmap(), kBackdrop).boundingRect();
    QVERIFY(!drawn.isEmpty());
    QVERIFY2(
        drawn.top() >= 28 && drawn.bottom() <= 30 + 24,
        qPrintable(QStringLiteral("drawn from row %1 to %2").arg(drawn.top()).arg(drawn.bottom())));
    QVERIFY(fixture.errors->shown.isEmpty());
}

void ReadingTextTest::hugeReadingTicksWithoutStalling_data() {
    QTest::addColumn<bool>("textMode");
    QTest::newRow("graph mode") << false;
    QTest::newRow("text mode") << true;
}

void ReadingTextTest::hugeReadingTicksWithoutStalling() {
    QFETCH(bool, textMode);
    FormFixture fixture;
    const QByteArray huge(10 * 1024 * 1024, 'A');
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"VTEMP1CPU\"=\"" +
                      huge + "\"\r\n\"VFAN1CPU\"=\"2100\"\r\n");
    fixture.writePicture("back1.jpg", {176, 132}, kBackdrop);
    qt::MainWindow& form = fixture.start();
    if (textMode) {
        form.TXTRButton->setChecked(true);
    }

    QElapsedTimer tick;
    tick.start();
    textMode ? form.form.Timer1Timer() : form.form.Timer2Timer();
    // Laying out all 10 MB took seconds a tick in an optimised build; cut first, the tick
    // costs some copies of the reading: milliseconds optimised, under a second with the
    // sanitizers.
    QVERIFY2(tick.elapsed() < 1500, qPrintable(QString::number(tick.elapsed())));
    QVERIFY(fixture.errors->shown.isEmpty());
    if (textMode) {
        QCOMPARE(form.Label1->text().size(), kMaxScreenLineCharacters);
        QVERIFY(kScreenArea.contains(form.Label1->geometry()));
        QCOMPARE(form.Label2->text(), QStringLiteral("PU      2100"));
    }
}

QTEST_MAIN(ReadingTextTest)
#include "tst_reading_text.moc"
