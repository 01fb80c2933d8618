#include <QTest>

#include "settings/ProfileInt.h"

using corvatine::ProfileStrToInt;

class ProfileIntTest : public QObject {
    Q_OBJECT

private slots:
    void convertsLikeReadInteger_data();
    void convertsLikeReadInteger();
};

// Differs from every number the rows expect, so a wrongly accepted text shows.
constexpr int kDefault = -7;

void ProfileIntTest::convertsLikeReadInteger_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << QByteArray("300") << 300;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("one past largest") << QByteArray("2147483648") << kDefault;
    QTest::newRow("one past smallest") << QByteArray("-2147483649") << kDefault;
    QTest::newRow("far past 64 bits") << QByteArray("99999999999999999999999") << kDefault;
    QTest::newRow("leading spaces") << QByteArray(" 12") << 12;
    QTest::newRow("leading tab") << QByteArray("\t12") << kDefault;
    QTest::newRow("trailing space") << QByteArray("12 ") << kDefault;
    QTest::newRow("decimal point") << QByteArray("1.5") << kDefault;
    QTest::newRow("empty") << QByteArray("") << kDefault;
    QTest::newRow("only spaces") << QByteArray("   ") << kDefault;
    QTest::newRow("word") << QByteArray("true") << kDefault;
    QTest::newRow("lone minus") << QByteArray("-") << kDefault;
    QTest::newRow("digits then letter") << QByteArray("12a") << kDefault;

    QTest::newRow("dollar hex") << QByteArray("$1") << 1;
    QTest::newRow("0x hex") << QByteArray("0xFF") << 255;
    QTest::newRow("0X hex") << QByteArray("0XFF") << 255;
    QTest::newRow("x hex") << QByteArray("xFF") << 255;
    QTest::newRow("X hex, lower-case digits") << QByteArray("X1a") << 26;
    QTest::newRow("0x after spaces") << QByteArray("  0x10") << 16;
    QTest::newRow("eight F digits are -1") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("sign bit pattern") << QByteArray("$80000000") << int(-2147483647 - 1);
    QTest::newRow("leading zeros not counted") << QByteArray("$0000000FF") << 255;
    QTest::newRow("nine significant digits") << QByteArray("$123456789") << kDefault;
    QTest::newRow("lone dollar") << QByteArray("$") << kDefault;
    QTest::newRow("lone 0x") << QByteArray("0x") << kDefault;
    QTest::newRow("not a hex digit") << QByteArray("$FG") << kDefault;
    QTest::newRow("sign before dollar") << QByteArray("-$1") << kDefault;
    QTest::newRow("sign after dollar") << QByteArray("$-1") << kDefault;
}

void ProfileIntTest::convertsLikeReadInteger() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(ProfileStrToInt(text.toStdString(), kDefault), expected);
}

QTEST_GUILESS_MAIN(ProfileIntTest)
#include "ProfileIntTest.moc"
