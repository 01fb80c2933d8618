#include "output/PanelCanvas.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    // Most rows of a tick are unchanged: one comparison of the row passes them over.
    if (std::equal(shown, shown + width, wanted)) {
        return;
    }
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

/// Which of the screen's `count` columns (or rows) each of the panel's `along` shows, placed
/// at `start` at `scale`, or -1; `turned`, counted from the other end.
std::vector<int> ScreenLines(unsigned along, unsigned start, unsigned count, unsigned scale,
                             bool turned) {
    std::vector<int> lines(along, -1);
    for (unsigned at = 0; at < along; ++at) {
        const unsigned upright = turned ? along - 1 - at : at;
        if (upright >= start && upright < start + count * scale) {
            lines[at] = static_cast<int>((upright - start) / scale);
        }
    }
    return lines;
}

} // namespace

Placement PlaceScreen(Size addressed) {
    const unsigned scale =
        std::max(1u, std::min(addressed.width / kScreenWidth, addressed.height / kScreenHeight));
    const unsigned width = kScreenWidth * scale;
    const unsigned height = kScreenHeight * scale;
    return {scale,
            {(addressed.width - std::min(width, addressed.width)) / 2,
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
    : size_(addressed), turned_(turned), placement_(PlaceScreen(addressed)),
      screenColumn_(
          ScreenLines(addressed.width, placement_.area.x, kScreenWidth, placement_.scale, turned)),
      screenRow_(ScreenLines(addressed.height, placement_.area.y, kScreenHeight, placement_.scale,
                             turned)),
      shown_(std::size_t{kScreenWidth} * kScreenHeight),
      wanted_(std::size_t{kScreenWidth} * kScreenHeight) {}

void PanelCanvas::draw(const ScreenFrame& frame) {
    for (unsigned y = 0; y < kScreenHeight; ++y) {
        // The frame holds its rows bottom first, little-endian.
        const std::uint8_t* source =
            frame.data() + std::size_t{kScreenHeight - 1 - y} * kScreenWidth * 2;
        std::uint16_t* out = wanted_.data() + std::size_t{y} * kScreenWidth;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, source, std::size_t{kScreenWidth} * 2);
        } else {
            for (unsigned x = 0; x < kScreenWidth; ++x) {
                out[x] = static_cast<std::uint16_t>(source[x * 2] | (source[x * 2 + 1] << 8));
            }
        }
    }
}

void PanelCanvas::drawBlack() { std::ranges::fill(wanted_, 0); }

void PanelCanvas::appendPicture(const Model& model, const Rectangle& region, Bytes& out) const {
    const Bytes header = PictureHeader(model, region);
    out.insert(out.end(), header.begin(), header.end());
    std::vector<std::uint16_t> row(region.width);
    for (unsigned y = region.y; y < region.y + region.height; ++y) {
        const int screenY = screenRow_[y];
        for (unsigned x = 0; x < region.width; ++x) {
            const int screenX = screenColumn_[region.x + x];
            row[x] = screenY < 0 || screenX < 0
                         ? 0
                         : wanted_[static_cast<std::size_t>(screenY) * kScreenWidth +
                                   static_cast<std::size_t>(screenX)];
        }
        AppendPixels(model, row, out);
    }
}

std::vector<Rectangle> PanelCanvas::changes(std::size_t pictureOverhead) const {
    if (!known_) {
        return {Rectangle{0, 0, size_.width, size_.height}};
    }
    // A screen pixel is scale² panel pixels: the overhead weighs that much less against it.
    const std::size_t squares = std::size_t{placement_.scale} * placement_.scale;
    std::vector<Rectangle> changed =
        ChangedRectangles(shown_, wanted_, {kScreenWidth, kScreenHeight},
                          std::max<std::size_t>(1, pictureOverhead / squares));
    for (Rectangle& r : changed) {
        r = onPanel(r);
    }
    return changed;
}

void PanelCanvas::shown(const Rectangle& region) {
    if (region == Rectangle{0, 0, size_.width, size_.height}) {
        shown_ = wanted_;
        known_ = true;
        return;
    }
    const Rectangle screen = onScreen(region);
    for (unsigned y = screen.y; y < screen.y + screen.height; ++y) {
        const std::size_t row = std::size_t{y} * kScreenWidth;
        std::copy_n(wanted_.begin() + static_cast<std::ptrdiff_t>(row + screen.x), screen.width,
                    shown_.begin() + static_cast<std::ptrdiff_t>(row + screen.x));
    }
}

Rectangle PanelCanvas::onPanel(const Rectangle& screen) const {
    const unsigned scale = placement_.scale;
    Rectangle panel{placement_.area.x + screen.x * scale, placement_.area.y + screen.y * scale,
                    screen.width * scale, screen.height * scale};
    if (turned_) {
        panel.x = size_.width - panel.x - panel.width;
        panel.y = size_.height - panel.y - panel.height;
    }
    return panel;
}

Rectangle PanelCanvas::onScreen(const Rectangle& panel) const {
    Rectangle upright = panel;
    if (turned_) {
        upright.x = size_.width - panel.x - panel.width;
        upright.y = size_.height - panel.y - panel.height;
    }
    const unsigned scale = placement_.scale;
    return {(upright.x - placement_.area.x) / scale, (upright.y - placement_.area.y) / scale,
            upright.width / scale, upright.height / scale};
}

} // namespace corvatine::panel
