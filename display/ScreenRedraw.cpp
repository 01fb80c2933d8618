/*
 * Compares the lines drawn last time with those wanted now, and works out which boxes get their
 * background back and which lines are then drawn again. Lines are matched by index, so inserting
 * one at the front makes the later ones count as changed wherever their text or position differs.
 */
#include "display/ScreenRedraw.h"

#include <algorithm>

namespace corvatine {

// Right and bottom are exclusive: boxes spanning 0 to 10 and 10 to 20 only touch and do not
// overlap.
bool ScreenBox::overlaps(const ScreenBox& other) const {
    return !empty() && !other.empty() && left < other.right && other.left < right &&
           top < other.bottom && other.top < bottom;
}

namespace {

bool SameLine(const DrawnLine& a, const DrawnLine& b) {
    return a.x == b.x && a.y == b.y && a.text == b.text;
}

void Restore(std::vector<ScreenBox>& restored, const ScreenBox& box) {
    if (!box.empty()) {
        restored.push_back(box);
    }
}

} // namespace

ScreenRedraw PlanScreenRedraw(const std::vector<DrawnLine>& before,
                              const std::vector<DrawnLine>& now) {
    ScreenRedraw redraw;
    for (std::size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
        if (i >= now.size()) {
            Restore(redraw.restored, before[i].area);
        } else if (i >= before.size()) {
            Restore(redraw.restored, now[i].area);
        } else if (!SameLine(before[i], now[i])) {
            // Both areas are needed: the old text has to vanish, and the new one may reach
            // further.
            Restore(redraw.restored, before[i].area);
            Restore(redraw.restored, now[i].area);
        }
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        // An unchanged line is drawn again too when a restored box cuts into it, since restoring
        // wipes that part of its glyphs.
        if (std::any_of(redraw.restored.begin(), redraw.restored.end(),
                        [&](const ScreenBox& box) { return box.overlaps(now[i].area); })) {
            redraw.drawn.push_back(i);
        }
    }
    return redraw;
}

} // namespace corvatine
