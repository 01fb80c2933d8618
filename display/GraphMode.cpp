#include "app/scrUnit.h"

#include "display/FittedText.h"
#include "display/Pixels.h"
#include "display/ScreenText.h"
#include "display/TextLines.h"
#include "sensors/SensorFeed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

using namespace corvatine;
using namespace scrUnit;

namespace {

constexpr int kLinePoints = 16;
constexpr int kLineSpacing = 20;
constexpr int kClockPoints = 32;
constexpr QPoint kClockPlace{8, 87};
constexpr QColor kClockColor{192, 192, 192};

} // namespace

void TscrForm::GraphRButtonClick() {
    Timer1->setEnabled(false);
    for (QLabel* label : textLabels()) {
        label->hide();
    }
    if (GraphMode == 0) {
        GraphMode = 1;
        LoadBackground(SensorNames->empty() ? Logo2Path : Logo1Path);
    }
    Timer2->setEnabled(true);
    sendFrame();
}

void TscrForm::Timer2Timer() {
    Image1->assign(Background);
    if (Image1->bitmap().isNull()) {
        return; // no picture was ever loaded: nothing to draw on
    }
    const double dpi = seams_.screenDpi();
    {
        QPainter painter(&Image1->canvas(QRect()));
        // Only the top-left corner of a larger picture is ever seen, on the screen or in
        // the frame: text beyond it would be drawn, and wiped again, for nobody.
        const QRect visible(0, 0, kScreenWidth, kScreenHeight);
        painter.setClipRect(visible);
        int y = TextY;
        if (!SensorNames->empty()) {
            const QFont font =
                ScreenFont(ComboBox1->currentText(), kLinePoints, dpi, BoldCHK->isChecked());
            const QColor colour = ColorFromRgbValue(TextColor);
            const bool fullString = FNameCHK->isChecked();
            for (const std::string& name : *SensorNames) {
                if (!name.starts_with('V')) {
                    continue;
                }
                const std::string line = FormatSensorLine(*SensorKey, name, fullString, ' ');
                // A line that starts at or below the bottom edge, or right of the right edge,
                // shows nothing: it is read, so its errors still show, but not laid out. A line
                // partly on the screen is drawn and cut at the edge.
                if (TextX < kScreenWidth && y < kScreenHeight) {
                    Image1->canvas(
                        screenText_.draw(painter, font, colour, QPoint(TextX, y), ScreenLine(line))
                            .intersected(visible));
                }
                y += kLineSpacing;
            }
        } else {
            QFont wanted = ScreenFont(QStringLiteral("MS Sans Serif"), kClockPoints, dpi, true);
            wanted.setFamilies(WindowFaceFamilies());
            const QString time = ClockText(seams_.localTime());
            // A wider face than the one the clock's place was made for would lose the last
            // digit past the screen's edge: it is drawn only as large as fits.
            const QFont& font = clockFont_.fit(wanted, time, kClockPlace, visible);
            Image1->canvas(screenText_.draw(painter, font, kClockColor, kClockPlace, time)
                               .intersected(visible));
        }
    }
    screenText_.endRepaint();
    sendFrame();
}

void TscrForm::Shape1MouseUp() {
    const auto chosen = seams_.dialogs->chooseColor(this, ColorFromRgbValue(TextColor));
    if (chosen) {
        TextColor = RgbValueFromColor(*chosen);
        Shape1->setBrushColor(ColorFromRgbValue(TextColor));
    }
}

void TscrForm::ComboBox1Click() { FontName = ComboBox1->currentText(); }

void TscrForm::XSpinEditChange() { TextX = static_cast<std::uint8_t>(XSpinEdit->typedValue()); }

void TscrForm::YSpinEditChange() { TextY = static_cast<std::uint8_t>(YSpinEdit->typedValue()); }
