// File names carried in QString without losing a byte.

#include "qt/PathText.h"

#include <QTest>

using namespace corvatine;

namespace {

QString Units(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar*>(std::data(units)),
                   static_cast<qsizetype>(units.size()));
}

} // namespace

class PathTextTest : public QObject {
    Q_OBJECT
private slots:
    void bytesComeBackUnchanged_data();
    void bytesComeBackUnchanged();
};

void PathTextTest::bytesComeBackUnchanged_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("back1.jpg") << QStringLiteral("back1.jpg");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.jpg") << QString::fromUtf8("caf\xC3\xA9.jpg");
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9.jpg")
                                  << QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".jpg");
    // U+10080 is the surrogate pair D800 DC80, whose low half looks like an escaped byte.
    QTest::newRow("character outside the BMP")
        << QByteArray("\xF0\x90\x82\x80") << Units({0xD800, 0xDC80});
    QTest::newRow("overlong and cut sequences")
        << QByteArray("\xC0\x80\xE2\x82") << Units({0xDCC0, 0xDC80, 0xDCE2, 0xDC82});
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xA0\x80") << Units({0xDCED, 0xDCA0, 0xDC80});
    QTest::newRow("line break") << QByteArray("a\nb.jpg") << QStringLiteral("a\nb.jpg");
}

void PathTextTest::bytesComeBackUnchanged() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::string raw = bytes.toStdString();
    QCOMPARE(PathTextFromBytes(raw), text);
    QCOMPARE(QByteArray::fromStdString(PathBytesFromText(text)), bytes);
}

QTEST_MAIN(PathTextTest)
#include "tst_path_text.moc"
