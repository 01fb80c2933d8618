#include "app/scrUnit.h"

#include "display/Pixels.h"

using namespace corvatine;
using namespace scrUnit;

void TscrForm::OpenBackButtonClick() {
    const auto chosen = seams_.dialogs->choosePicture(this);
    if (!chosen) {
        return;
    }
    // The new path is kept even when the picture turns out unreadable, so it is what the
    // settings file records (unless it holds a line break, which no INI line can).
    Logo1Path = *chosen;
    LoadBackground(Logo1Path);
    sendFrame();
}

void TscrForm::CLRButtonClick() {
    PaintGreyRamp(Image1->canvas());
    Background = Image1->bitmap();
    sendFrame();
}
