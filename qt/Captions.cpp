/*
 * Measures captions against the room their controls leave them and picks one font size that suits
 * a whole group. CaptionWidthsOf gives both widths for a single control, FontFittingCaptions uses
 * it as the test in a size search, and FitCaptions applies the result. Labels stay out of the
 * search because they can be widened, while the buttons keep their size and so decide the font.
 */
#include "qt/Captions.h"

#include "qt/FittedText.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <iterator>

namespace corvatine {

namespace {

int DrawnWidth(const QFont& font, const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    const QFontMetrics metrics(font);
    // A bold glyph's ink may reach past its advance.
    return std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
}

// The style works the room out from the option's rectangle, which initFrom takes from the button
// as it is now. The button must therefore have its final size before its caption is fitted.
int ButtonRoom(const QAbstractButton& button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(contents, &option, &button).width();
}

} // namespace

CaptionWidths CaptionWidthsOf(const QWidget& control, const QFont& font) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return {DrawnWidth(font, label->text()), label->contentsRect().width()};
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        return {DrawnWidth(font, box->text()), ButtonRoom(*box, QStyle::SE_CheckBoxContents)};
    }
    if (const auto* button = qobject_cast<const QRadioButton*>(&control)) {
        return {DrawnWidth(font, button->text()),
                ButtonRoom(*button, QStyle::SE_RadioButtonContents)};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        return {DrawnWidth(font, button->text()),
                ButtonRoom(*button, QStyle::SE_PushButtonContents)};
    }
    return {};
}

// The search works in pixels, so `font` must have been given a pixel size: Qt reports -1 for one
// set in points.
QFont FontFittingCaptions(const QFont& font, const std::vector<QWidget*>& controls) {
    QFont candidate = font;
    const int size = LargestFittingSize(font.pixelSize(), [&](int pixels) {
        candidate.setPixelSize(pixels);
        return std::all_of(controls.begin(), controls.end(), [&](const QWidget* control) {
            // The comparison is strict to keep the spare pixel: in a room of 80 a caption of 79
            // fits and one of 80 does not.
            const CaptionWidths widths = CaptionWidthsOf(*control, candidate);
            return widths.needed < widths.room;
        });
    });
    // `candidate` is left at whatever size was tried last, so the result is built afresh from
    // `font` and the size found.
    QFont fitted = font;
    fitted.setPixelSize(size);
    return fitted;
}

void FitCaptions(const QFont& font, const std::vector<QWidget*>& controls) {
    // Holds the controls that cannot grow. With labels included, one long label would shrink the
    // font of the whole group.
    std::vector<QWidget*> placed;
    std::copy_if(controls.begin(), controls.end(), std::back_inserter(placed),
                 [](QWidget* control) { return !qobject_cast<QLabel*>(control); });
    const QFont fitted = FontFittingCaptions(font, placed);
    for (QWidget* control : controls) {
        control->setFont(fitted);
        if (qobject_cast<QLabel*>(control)) {
            // Measured in the fitted font, as the label is drawn in it. The label only ever grows:
            // at 50 wide it becomes 64 for a caption of 64, and stays 50 for one of 40.
            const int needed = CaptionWidthsOf(*control, fitted).needed;
            control->resize(std::max(control->width(), needed), control->height());
        }
    }
}

} // namespace corvatine
