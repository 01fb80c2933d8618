#pragma once

#include "shared/Screen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvatine {

/// Whether two rectangles share a pixel.
bool Overlaps(const ScreenRect& a, const ScreenRect& b);

/// A line of text as a tick draws it: what it says, where, in what colour (0x00BBGGRR), and
/// the pixels its glyphs may touch (cut to the screen; empty when none shows).
struct DrawnLine {
    std::u16string text;
    int x = 0;
    int y = 0;
    ScreenRect area;
    std::uint32_t colour = 0;
};

/// How a tick brings a screen that shows `before` (drawn in order over a background) to
/// `now`: the background is put back in `restored`, the areas of every line that changed (in
/// text, place or colour), came or went, and then the lines listed in `drawn` (indexes into
/// `now`, in order) are drawn again there: every line that touches those areas, changed or
/// not, since a later line paints over an earlier one. Nothing to restore: the screen already
/// shows `now`.
struct ScreenRedraw {
    std::vector<ScreenRect> restored;
    std::vector<std::size_t> drawn;
};
ScreenRedraw PlanScreenRedraw(const std::vector<DrawnLine>& before,
                              const std::vector<DrawnLine>& now);

} // namespace corvatine
