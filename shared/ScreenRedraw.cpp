#include "shared/ScreenRedraw.h"

#include <algorithm>

namespace corvatine {

namespace {

bool IsEmpty(const ScreenRect& rect) { return rect.width <= 0 || rect.height <= 0; }

bool SameLine(const DrawnLine& a, const DrawnLine& b) {
    return a.x == b.x && a.y == b.y && a.colour == b.colour && a.text == b.text;
}

void Restore(std::vector<ScreenRect>& restored, const ScreenRect& area) {
    if (!IsEmpty(area)) {
        restored.push_back(area);
    }
}

} // namespace

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
    return !IsEmpty(a) && !IsEmpty(b) && a.x < b.x + b.width && b.x < a.x + a.width &&
           a.y < b.y + b.height && b.y < a.y + a.height;
}

ScreenRedraw PlanScreenRedraw(const std::vector<DrawnLine>& before,
                              const std::vector<DrawnLine>& now) {
    ScreenRedraw redraw;
    for (std::size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
        if (i >= now.size()) {
            Restore(redraw.restored, before[i].area);
        } else if (i >= before.size()) {
            Restore(redraw.restored, now[i].area);
        } else if (!SameLine(before[i], now[i])) {
            Restore(redraw.restored, before[i].area);
            Restore(redraw.restored, now[i].area);
        }
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (std::any_of(redraw.restored.begin(), redraw.restored.end(),
                        [&](const ScreenRect& area) { return Overlaps(area, now[i].area); })) {
            redraw.drawn.push_back(i);
        }
    }
    return redraw;
}

} // namespace corvatine
