// Screen text placed from the glyph table is drawn pixel for pixel as a text layout of the
// whole line draws it, in the faces the screen uses, and within the area it reports.

#include "qt/ScreenText.h"

#include <QPainter>
#include <QStaticText>
#include <QTest>

using namespace corvatine;

namespace {

const QColor kBackdrop(20, 30, 90);
constexpr QPoint kTopLeft(3, 5);

QImage Backdrop() {
    QImage picture(176, 80, QImage::Format_RGB32);
    picture.fill(kBackdrop);
    return picture;
}

/// The text drawn as a static text of its own: a whole line laid out and shaped.
QImage ShapedWhole(const QFont& font, const QColor& colour, const QString& text) {
    QImage picture = Backdrop();
    QPainter painter(&picture);
    QStaticText whole(text);
    whole.setTextFormat(Qt::PlainText);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawStaticText(kTopLeft, whole);
    return picture;
}

QRegion ChangedPixels(const QImage& picture) {
    QRegion changed;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) != kBackdrop) {
                changed += QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

} // namespace

class ScreenTextTest : public QObject {
    Q_OBJECT
private slots:
    void drawsAsAWholeLineDoes_data();
    void drawsAsAWholeLineDoes();
};

void ScreenTextTest::drawsAsAWholeLineDoes_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    // 1: placed from the glyph table, 0: shaped whole, -1: either, as the face decides.
    QTest::addColumn<int>("placed");

    const QList<std::pair<const char*, QFont>> faces{
        {"lines", ScreenFont(QStringLiteral("Courier"), 16, 96, true)},
        {"lines, not bold", ScreenFont(QStringLiteral("Courier"), 16, 96, false)},
        {"clock", ScreenFont(QStringLiteral("MS Sans Serif"), 32, 96, true)},
        {"proportional", ScreenFont(QStringLiteral("DejaVu Sans"), 16, 96, false)},
        {"serif", ScreenFont(QStringLiteral("Times New Roman"), 16, 120, true)},
    };
    const QList<std::tuple<const char*, QString, int>> texts{
        {"digits", QStringLiteral("0123456789"), 1},
        {"degrees", QStringLiteral("CPU 41 °C"), 1},
        {"kerning AV", QStringLiteral("AVAWAY"), 1},
        {"kerning To", QStringLiteral("To Ty Yo LT"), 1},
        {"clock", QStringLiteral("14:05:07"), 1},
        {"reading", QStringLiteral("Fan1 1875 RPM"), -1},
        {"letters", QStringLiteral("Temperature Vcore Wave"), -1},
        {"accents", QStringLiteral("Ünïcödé ßø ÀÉ"), 1},
        {"greek and cyrillic", QStringLiteral("αβγ Ω Привет"), 1},
        {"ligatures", QStringLiteral("office fluffy"), -1},
        {"blanks", QStringLiteral("  a  b  "), 1},
        {"replacement", QStringLiteral("x\uFFFDy"), -1},
        {"empty", QString(), 1},
        {"combining mark", QStringLiteral("e\u0301e\u0308"), 0},
        {"right to left", QStringLiteral("abc \u05E9\u05DC\u05D5\u05DD"), 0},
        {"arabic", QStringLiteral("\u0633\u0644\u0627\u0645"), 0},
        {"han", QStringLiteral("\u6E29\u5EA6 50"), 0},
    };
    for (const auto& [face, font] : faces) {
        for (const auto& [name, text, placed] : texts) {
            QTest::addRow("%s, %s", face, name) << font << QColor(0, 255, 0) << text << placed;
        }
    }
    QTest::addRow("grey clock") << faces[2].second << QColor(192, 192, 192)
                                << QStringLiteral("09:59:58") << 1;
    QTest::addRow("red digits") << faces[0].second << QColor(255, 0, 0) << QStringLiteral("-12.5 V")
                                << 1;
}

void ScreenTextTest::drawsAsAWholeLineDoes() {
    QFETCH(QFont, font);
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QFETCH(int, placed);

    if (placed >= 0) {
        GlyphTable table(font);
        QCOMPARE(table.place(text).has_value(), placed == 1);
    }

    const QImage expected = ShapedWhole(font, colour, text);
    ScreenTextPainter screenText;
    // Other texts first, so the table holds their characters and pairs as a running screen's
    // does; then the text itself, newly placed, and once more from the kept placing.
    QImage scratch = Backdrop();
    {
        QPainter painter(&scratch);
        screenText.draw(painter, font, colour, kTopLeft, QStringLiteral("AVATAR To 0987654321"));
        screenText.draw(painter, font, colour, kTopLeft, text.left(text.size() / 2));
    }
    for (const char* pass : {"placed", "kept"}) {
        QImage drawn = Backdrop();
        QRect area;
        {
            QPainter painter(&drawn);
            area = screenText.draw(painter, font, colour, kTopLeft, text);
        }
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) != expected.pixel(x, y)) {
                    QFAIL(qPrintable(
                        QStringLiteral("%1: pixel %2,%3 is %4, a whole line makes %5")
                            .arg(pass)
                            .arg(x)
                            .arg(y)
                            .arg(drawn.pixelColor(x, y).name(), expected.pixelColor(x, y).name())));
                }
            }
        }
        const QRegion outside = ChangedPixels(drawn) - area;
        QVERIFY2(outside.isEmpty(),
                 qPrintable(QStringLiteral("%1: drawn outside its area").arg(pass)));
        QCOMPARE(screenText.area(font, kTopLeft, text), area);
    }
}

QTEST_MAIN(ScreenTextTest)
#include "tst_screen_text.moc"
