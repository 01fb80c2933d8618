#include "output/PanelCanvas.h"

#include <algorithm>

namespace corvatine::panel {

namespace {

/// Beyond this many rectangles weighing each pair costs more than it saves: the changes are
/// sent as the one rectangle around them all.
constexpr std::size_t kMostRectanglesWeighed = 200;

std::size_t Cost(const Rectangle& r, std::size_t overhead) {
    return overhead + std::size_t{2} * r.width * r.height;
}

Rectangle Union(const Rectangle& a, const Rectangle& b) {
    const unsigned left = std::min(a.x, b.x);
    const unsigned top = std::min(a.y, b.y);
    const unsigned right = std::max(a.x + a.width, b.x + b.width);
    const unsigned bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

bool Contains(const Rectangle& outer, const Rectangle& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

/// Runs of changed pixels along one row, runs nearer than one picture's overhead joined.
void ChangedSpans(const std::uint16_t* shown, const std::uint16_t* wanted, unsigned width,
                  std::size_t overhead, std::vector<std::pair<unsigned, unsigned>>& spans) {
    spans.clear();
    for (unsigned x = 0; x < width;) {
        if (shown[x] == wanted[x]) {
            ++x;
            continue;
        }
        unsigned end = x + 1;
        while (end < width && shown[end] != wanted[end]) {
            ++end;
        }
        if (!spans.empty() && std::size_t{2} * (x - spans.back().second) <= overhead) {
            spans.back().second = end;
        } else {
            spans.emplace_back(x, end);
        }
        x = end;
    }
}

/// Joins any two rectangles that cost less as one, until none do.
void MergeWhileCheaper(std::vector<Rectangle>& rectangles, std::size_t overhead) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rectangles.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rectangles.size(); ++j) {
                const Rectangle joined = Union(rectangles[i], rectangles[j]);
                if (Cost(joined, overhead) >
                    Cost(rectangles[i], overhead) + Cost(rectangles[j], overhead)) {
                    continue;
                }
                // The joined rectangle may hold others whole as well.
                std::erase_if(rectangles,
                              [&](const Rectangle& other) { return Contains(joined, other); });
                rectangles.push_back(joined);
                merged = true;
                break;
            }
        }
    }
}

} // namespace

Placement PlaceScreen(Size addressed) {
    const unsigned scale =
        std::max(1u, std::min(addressed.width / kScreenWidth, addressed.height / kScreenHeight));
    const unsigned width = kScreenWidth * scale;
    const unsigned height = kScreenHeight * scale;
    return {scale, {(addressed.width - std::min(width, addressed.width)) / 2,
                    (addressed.height - std::min(height, addressed.height)) / 2, width, height}};
}

std::vector<Rectangle> ChangedRectangles(const std::vector<std::uint16_t>& shown,
                                         const std::vector<std::uint16_t>& wanted, Size size,
                                         std::size_t pictureOverhead) {
    std::vector<Rectangle> done;
    // Rectangles that reached the row above, still growing downwards.
    std::vector<Rectangle> growing;
    std::vector<Rectangle> next;
    std::vector<std::pair<unsigned, unsigned>> spans;
    for (unsigned y = 0; y < size.height; ++y) {
        const std::size_t row = std::size_t{y} * size.width;
        ChangedSpans(shown.data() + row, wanted.data() + row, size.width, pictureOverhead, spans);
        next.clear();
        for (const auto& [begin, end] : spans) {
            Rectangle piece{begin, y, end - begin, 1};
            // A rectangle from above grows down over this run when that costs less than a
            // picture of its own.
            for (auto above = growing.begin(); above != growing.end();) {
                const Rectangle joined = Union(piece, *above);
                if (Cost(joined, pictureOverhead) <=
                    Cost(piece, pictureOverhead) + Cost(*above, pictureOverhead)) {
                    piece = joined;
                    above = growing.erase(above);
                } else {
                    ++above;
                }
            }
            next.push_back(piece);
        }
        done.insert(done.end(), growing.begin(), growing.end());
        growing.swap(next);
    }
    done.insert(done.end(), growing.begin(), growing.end());
    if (done.size() > kMostRectanglesWeighed) {
        Rectangle around = done.front();
        for (const Rectangle& r : done) {
            around = Union(around, r);
        }
        return {around};
    }
    MergeWhileCheaper(done, pictureOverhead);
    return done;
}

PanelCanvas::PanelCanvas(Size addressed, bool turned)
    : size_(addressed),
      turned_(turned),
      placement_(PlaceScreen(addressed)),
      shown_(std::size_t{addressed.width} * addressed.height),
      wanted_(std::size_t{addressed.width} * addressed.height) {}

void PanelCanvas::draw(const ScreenFrame& frame) {
    const Rectangle& area = placement_.area;
    const unsigned scale = placement_.scale;
    for (unsigned y = 0; y < area.height && area.y + y < size_.height; ++y) {
        // The frame holds its rows bottom first, little-endian.
        const std::uint8_t* source = frame.data() + std::size_t{kScreenHeight - 1 - y / scale} *
                                                         kScreenWidth * 2;
        const unsigned panelY = area.y + y;
        const unsigned rowY = turned_ ? size_.height - 1 - panelY : panelY;
        std::uint16_t* out = wanted_.data() + std::size_t{rowY} * size_.width;
        for (unsigned x = 0; x < area.width && area.x + x < size_.width; ++x) {
            const unsigned column = x / scale;
            const auto pixel = static_cast<std::uint16_t>(source[column * 2] |
                                                          (source[column * 2 + 1] << 8));
            const unsigned panelX = area.x + x;
            out[turned_ ? size_.width - 1 - panelX : panelX] = pixel;
        }
    }
}

void PanelCanvas::drawBlack() { std::ranges::fill(wanted_, 0); }

std::vector<Rectangle> PanelCanvas::changes(std::size_t pictureOverhead) const {
    if (!known_) {
        return {Rectangle{0, 0, size_.width, size_.height}};
    }
    return ChangedRectangles(shown_, wanted_, size_, pictureOverhead);
}

void PanelCanvas::shown(const Rectangle& region) {
    for (unsigned y = region.y; y < region.y + region.height; ++y) {
        const std::size_t row = std::size_t{y} * size_.width;
        std::copy_n(wanted_.begin() + static_cast<std::ptrdiff_t>(row + region.x), region.width,
                    shown_.begin() + static_cast<std::ptrdiff_t>(row + region.x));
    }
    if (region == Rectangle{0, 0, size_.width, size_.height}) {
        known_ = true;
    }
}

} // namespace corvatine::panel
