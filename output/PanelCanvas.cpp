#include "output/PanelCanvas.h"

#include <algorithm>
#include <array>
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

/// Whether the two cost no more as one rectangle. The join holds the pixels of the gap
/// between them beside theirs, so those further apart than one overhead pays for never do:
/// most pairs are told apart by their edges alone.
inline bool CheaperJoined(const Rectangle& a, const Rectangle& b, std::size_t overhead) {
    const std::size_t reach = overhead / 2;
    if (a.x > b.x + b.width + reach || b.x > a.x + a.width + reach ||
        a.y > b.y + b.height + reach || b.y > a.y + a.height + reach) {
        return false;
    }
    return Cost(Union(a, b), overhead) <= Cost(a, overhead) + Cost(b, overhead);
}

/// The first pixel from `x` on where the rows differ (`differ`) or agree, or `width`. Equal
/// stretches are passed over four pixels at a time: most of a changed row is unchanged.
template <bool differ>
unsigned NextWhere(const std::uint16_t* shown, const std::uint16_t* wanted, unsigned x,
                   unsigned width) {
    if constexpr (differ) {
        for (; x + 4 <= width; x += 4) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, shown + x, sizeof a);
            std::memcpy(&b, wanted + x, sizeof b);
            if (a != b) {
                break;
            }
        }
    }
    while (x < width && (shown[x] != wanted[x]) != differ) {
        ++x;
    }
    return x;
}

/// Runs of changed pixels along one row, runs nearer than one picture's overhead joined.
void ChangedSpans(const std::uint16_t* shown, const std::uint16_t* wanted, unsigned width,
                  std::size_t overhead, std::vector<std::pair<unsigned, unsigned>>& spans) {
    spans.clear();
    // Most rows of a tick are unchanged: one comparison of the row passes them over.
    if (std::equal(shown, shown + width, wanted)) {
        return;
    }
    for (unsigned x = NextWhere<true>(shown, wanted, 0, width); x < width;
         x = NextWhere<true>(shown, wanted, x, width)) {
        const unsigned end = NextWhere<false>(shown, wanted, x + 1, width);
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
    const std::size_t reach = overhead / 2;
    for (bool joined = true; joined;) {
        joined = false;
        // In the order of their top edges, each rectangle is weighed against those that
        // start within its reach only: the others lie further down than a join pays for.
        // (The screen's changes lie in lines of text, seldom in reach of the line below.)
        std::ranges::sort(rectangles, {}, &Rectangle::y);
        for (std::size_t i = 0; i < rectangles.size() && !joined; ++i) {
            const std::size_t last = rectangles[i].y + rectangles[i].height + reach;
            for (std::size_t j = i + 1; j < rectangles.size() && rectangles[j].y <= last; ++j) {
                if (CheaperJoined(rectangles[i], rectangles[j], overhead)) {
                    rectangles[i] = Union(rectangles[i], rectangles[j]);
                    rectangles.erase(rectangles.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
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
                if (CheaperJoined(piece, *above, pictureOverhead)) {
                    piece = Union(piece, *above);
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

void PanelCanvas::frameDrawn(ScreenFrame& frame) const {
    for (unsigned y = 0; y < kScreenHeight; ++y) {
        const std::uint16_t* row = wanted_.data() + std::size_t{y} * kScreenWidth;
        std::uint8_t* out = frame.data() + std::size_t{kScreenHeight - 1 - y} * kScreenWidth * 2;
        for (unsigned x = 0; x < kScreenWidth; ++x) {
            out[x * 2] = static_cast<std::uint8_t>(row[x] & 0xFF);
            out[x * 2 + 1] = static_cast<std::uint8_t>(row[x] >> 8);
        }
    }
}

void PanelCanvas::drawBlack() { std::ranges::fill(wanted_, 0); }

void PanelCanvas::appendPicture(const Model& model, const Rectangle& region, Bytes& out) const {
    AppendPictureHeader(model, region, out);
    std::array<std::uint16_t, 256> pixels{};
    for (unsigned y = region.y; y < region.y + region.height; ++y) {
        const int screenY = screenRow_[y];
        const std::uint16_t* source =
            screenY < 0 ? nullptr
                        : wanted_.data() + static_cast<std::size_t>(screenY) * kScreenWidth;
        for (unsigned from = 0; from < region.width; from += pixels.size()) {
            const auto count = std::min(static_cast<unsigned>(pixels.size()), region.width - from);
            for (unsigned i = 0; i < count; ++i) {
                const int screenX = screenColumn_[region.x + from + i];
                pixels[i] = source == nullptr || screenX < 0 ? 0 : source[screenX];
            }
            AppendPixels(model, std::span(pixels).first(count), out);
        }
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
