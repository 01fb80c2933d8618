// The X and Y boxes as a user types into them: the typed text is the position until the
// box loses the focus, which puts the value clamped into the box's range back.

#include "FormFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace corvatine;
using namespace corvatine::testing;

class PositionBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void typingThenLeaving_data();
    void typingThenLeaving();
    void spinEditValue_data();
    void spinEditValue();
};

void PositionBoxesTest::typingThenLeaving_data() {
    QTest::addColumn<bool>("yBox");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("whileTyping");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("afterLeaving");
    QTest::newRow("beyond the range") << false << 10 << "250" << 250 << "176" << 176;
    QTest::newRow("beyond a byte: low 8 bits") << false << 10 << "300" << 44 << "176" << 176;
    QTest::newRow("in range") << false << 10 << "120" << 120 << "120" << 120;
    QTest::newRow("emptied") << false << 50 << "" << 0 << "0" << 0;
    QTest::newRow("not a number") << false << 50 << "4x" << 0 << "0" << 0;
    QTest::newRow("a sign alone") << false << 50 << "-" << 0 << "0" << 0;
    QTest::newRow("negative") << false << 50 << "-1" << 255 << "0" << 0;
    QTest::newRow("at the maximum already") << false << 176 << "1760" << 224 << "176" << 176;
    QTest::newRow("Y beyond its range") << true << 6 << "200" << 200 << "132" << 132;
    QTest::newRow("Enter keeps what was typed") << false << 10 << "250\r" << 250 << "176" << 176;
}

void PositionBoxesTest::typingThenLeaving() {
    QFETCH(bool, yBox);
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(int, whileTyping);
    QFETCH(QString, left);
    QFETCH(int, afterLeaving);
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    TSpinEdit& box = yBox ? *form.YSpinEdit : *form.XSpinEdit;
    const std::uint8_t& stored = yBox ? form.form.TextY : form.form.TextX;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    box.setValue(start);
    QCOMPARE(stored, std::uint8_t(start));

    box.setFocus();
    QTRY_VERIFY(box.hasFocus());
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);
    const bool pressEnter = typed.endsWith('\r');
    if (pressEnter) {
        typed.chop(1);
    }
    QTest::keyClicks(&box, typed);
    if (pressEnter) {
        QTest::keyClick(&box, Qt::Key_Return);
    }

    QCOMPARE(box.text(), typed); // no keystroke is refused
    QCOMPARE(stored, std::uint8_t(whileTyping));

    form.CLRButton->setFocus();
    QTRY_VERIFY(!box.hasFocus());
    QCOMPARE(box.text(), left);
    QCOMPARE(box.value(), afterLeaving);
    QCOMPARE(stored, std::uint8_t(afterLeaving));
    QVERIFY(fixture.errors->shown.isEmpty());
}

void PositionBoxesTest::spinEditValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "42" << 42;
    QTest::newRow("signed") << "-7" << -7;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("surrounding blanks") << " 9 " << 9;
    QTest::newRow("empty") << "" << 3;
    QTest::newRow("decimal point") << "1.5" << 3;
    QTest::newRow("letters") << "abc" << 3;
    QTest::newRow("beyond 32 bits") << "99999999999" << 3;
}

void PositionBoxesTest::spinEditValue() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(SpinEditValue(text, 3), value);
}

QTEST_MAIN(PositionBoxesTest)
#include "tst_position_boxes.moc"
