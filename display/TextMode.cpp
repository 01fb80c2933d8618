#include "app/scrUnit.h"

#include "display/Pixels.h"
#include "display/TextLines.h"
#include "shared/TickLines.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>

using namespace corvatine;
using namespace scrUnit;

void TscrForm::TXTRButtonClick() {
    Timer2->setEnabled(false);
    if (GraphMode == 1) {
        GraphMode = 0;
        drawUnshownTick(); // the blackout leaves the top row and the left column as they were
        if (QImage& screen = Image1->canvas(); !screen.isNull()) {
            QPainter(&screen).fillRect(kBlackoutArea, Qt::black);
        }
        Background = Image1->bitmap();
    }
    for (QLabel* label : textLabels()) {
        if (!textLabelsMeasured_) {
            label->adjustSize();
            // A face with a tall line would let the bottom label hang below the screen.
            label->setGeometry(label->geometry().intersected(kScreenArea));
        }
        label->show();
    }
    textLabelsMeasured_ = true;
    Timer1->setEnabled(true);
    sendFrame();
}

void TscrForm::Timer1Timer() {
    if (SensorNames->empty()) {
        sendFrame(); // a device that came back gets the unchanged screen
        return;      // nothing to read: the labels keep what they show
    }
    ReadTextModeLines(*SensorKey, *SensorNames, FNameCHK->isChecked(), *SensorLines);
    const auto labels = textLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // A label without a line is emptied: a reading left over from an earlier tick
        // would pass for a live one.
        const QString text = i < SensorLines->size() ? ScreenLine((*SensorLines)[i]) : QString();
        if (labels[i]->text() != text) {
            labels[i]->setText(text);
            labels[i]->adjustSize();
            // Sized to its text, yet never beyond the screen, where it would cover the
            // controls and take their clicks.
            labels[i]->setGeometry(labels[i]->geometry().intersected(kScreenArea));
        }
    }
    sendFrame();
}

void TscrForm::STOPRButtonClick() {
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
}
