#pragma once

#include <QFont>

#include <vector>

class QWidget;

namespace corvatine {

/// A control's caption in a font: how wide it is drawn, and how wide the room its style
/// leaves it beside the control's own parts (a box, a frame), in pixels.
struct CaptionWidths {
    int needed = 0;
    int room = 0;
};

/// For a label, check box, radio button or push button; a control of another kind has no
/// caption (both widths 0).
CaptionWidths CaptionWidthsOf(const QWidget& control, const QFont& font);

/// `font` at the largest pixel size, up to its own, at which every control's caption fits
/// its room with a pixel to spare (antialiasing shades one beyond the glyphs).
QFont FontFittingCaptions(const QFont& font, const std::vector<QWidget*>& controls);

/// Gives the controls one font for their captions, so that none is cut at its control's
/// edge: a label grows to its caption, as labels size themselves to their text; the other
/// controls keep their places, and all get `font` as large as it fits those places. The
/// faces the layout was made with fit at their own size; a wider one is drawn smaller.
void FitCaptions(const QFont& font, const std::vector<QWidget*>& controls);

} // namespace corvatine
