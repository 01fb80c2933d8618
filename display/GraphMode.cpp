#include "app/scrUnit.h"

#include "display/FittedText.h"
#include "display/Pixels.h"
#include "display/ScreenText.h"
#include "display/TextLines.h"
#include "shared/TickLines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

using namespace corvatine;
using namespace scrUnit;

namespace {

constexpr QPoint kClockPlace{kClockX, kClockY};
const QColor kClockColor = QColor::fromRgb(kClockRgb32);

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
        if (!SensorNames->empty()) {
            const QFont font =
                ScreenFont(ComboBox1->currentText(), kLinePoints, dpi, BoldCHK->isChecked());
            const QColor colour = ColorFromRgbValue(TextColor);
            ForEachGraphLine(
                *SensorKey, *SensorNames, FNameCHK->isChecked(), TextX, TextY,
                [&](int x, int y, const std::string& line) {
                    Image1->canvas(
                        screenText_.draw(painter, font, colour, QPoint(x, y), ScreenLine(line))
                            .intersected(visible));
                });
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
