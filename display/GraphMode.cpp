#include "app/scrUnit.h"

#include "display/FittedText.h"
#include "display/Pixels.h"
#include "display/ScreenText.h"
#include "display/TextLines.h"
#include "shared/ScreenRedraw.h"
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
    if (Background.isNull()) {
        Image1->assign(Background);
        return; // no picture was ever loaded: nothing to draw on
    }
    const double dpi = seams_.screenDpi();
    GraphLines shown;
    if (SensorNames->empty()) {
        QFont wanted = ScreenFont(QStringLiteral("MS Sans Serif"), kClockPoints, dpi, true);
        wanted.setFamilies(WindowFaceFamilies());
        const QString time = ClockText(seams_.localTime());
        // A wider face than the one the clock's place was made for would lose the last
        // digit past the screen's edge: it is drawn only as large as fits.
        shown.font =
            clockFont_.fit(wanted, time, kClockPlace, QRect(0, 0, kScreenWidth, kScreenHeight));
        shown.colour = kClockColor;
        shown.lines.emplace_back(kClockPlace, time);
    } else {
        shown.font = ScreenFont(ComboBox1->currentText(), kLinePoints, dpi, BoldCHK->isChecked());
        shown.colour = ColorFromRgbValue(TextColor);
    }
    // Hidden with nothing taking frames, the screen is seen by nobody: its lines are read,
    // so errors still show, and laid out and drawn only when the window comes back.
    const bool unseen = isHidden() && !(frameOutput_ && frameOutput_->takesFrames());
    try {
        ForEachGraphLine(*SensorKey, *SensorNames, FNameCHK->isChecked(), TextX, TextY,
                         [&](int x, int y, const std::string& line) {
                             shown.lines.emplace_back(QPoint(x, y), ScreenLine(line));
                         });
    } catch (...) {
        // The lines read before the failing one are shown, as a tick draws line by line,
        // and go out with the screen.
        if (unseen) {
            unshownTick_ = std::move(shown);
        } else {
            drawGraphLines(shown);
            sendFrame();
        }
        throw;
    }
    if (unseen) {
        unshownTick_ = std::move(shown);
        return;
    }
    unshownTick_.reset();
    drawGraphLines(shown);
    sendFrame();
}

void TscrForm::drawGraphLines(const GraphLines& shown) {
    // Only the top-left corner of a larger picture is ever seen, on the screen or in the
    // frame: text beyond it would be drawn, and wiped again, for nobody.
    const QRect visible(0, 0, kScreenWidth, kScreenHeight);
    std::vector<DrawnLine> now;
    now.reserve(shown.lines.size());
    for (const auto& [topLeft, text] : shown.lines) {
        const QRect area = screenText_.area(shown.font, topLeft, text).intersected(visible);
        now.push_back({text.toStdU16String(),
                       topLeft.x(),
                       topLeft.y(),
                       {area.x(), area.y(), area.width(), area.height()}});
    }
    const bool showsLastDrawing = drawnGeneration_ == Image1->generation() &&
                                  Image1->assignedFrom(Background) && shown.font == drawnFont_ &&
                                  shown.colour == drawnColour_;
    if (!showsLastDrawing) {
        Image1->assign(Background);
        QPainter painter(&Image1->canvas(QRect()));
        painter.setClipRect(visible);
        for (const auto& [topLeft, text] : shown.lines) {
            Image1->canvas(screenText_.draw(painter, shown.font, shown.colour, topLeft, text)
                               .intersected(visible));
        }
    } else if (const ScreenRedraw redraw = PlanScreenRedraw(drawnLines_, now);
               !redraw.restored.empty()) {
        QRegion changed;
        for (const ScreenRect& area : redraw.restored) {
            changed += QRect(area.x, area.y, area.width, area.height);
        }
        Image1->restore(changed);
        QPainter painter(&Image1->canvas(QRect()));
        painter.setClipRegion(changed);
        for (const std::size_t line : redraw.drawn) {
            const auto& [topLeft, text] = shown.lines[line];
            Image1->canvas(changed.intersected(
                screenText_.draw(painter, shown.font, shown.colour, topLeft, text)));
        }
    }
    screenText_.endRepaint();
    drawnLines_ = std::move(now);
    drawnFont_ = shown.font;
    drawnColour_ = shown.colour;
    drawnGeneration_ = Image1->generation();
}

void TscrForm::drawUnshownTick() {
    if (!unshownTick_) {
        return;
    }
    GraphLines shown = std::move(*unshownTick_);
    unshownTick_.reset();
    drawGraphLines(shown);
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
