#include "shared/ScreenRedraw.h"

#include <doctest/doctest.h>

#include <tuple>
#include <vector>

using namespace corvatine;

namespace {

/// A line of `text` at row `y`, its glyphs within 20 pixels below it and 60 to its right.
DrawnLine Line(std::u16string text, int y, int x = 0) {
    return {std::move(text), x, y, {x, y, 60, 20}};
}

} // namespace

namespace corvatine {

bool operator==(const ScreenRect& a, const ScreenRect& b) {
    return std::tie(a.x, a.y, a.width, a.height) == std::tie(b.x, b.y, b.width, b.height);
}

} // namespace corvatine

TEST_CASE("a tick draws again only under lines that changed, came or went") {
    struct Case {
        const char* name;
        std::vector<DrawnLine> before;
        std::vector<DrawnLine> now;
        std::vector<ScreenRect> restored;
        std::vector<std::size_t> drawn;
    };
    const std::vector<DrawnLine> three{Line(u"14:05:07", 0), Line(u"41 °C", 20), Line(u"1875", 40)};
    const std::vector<Case> cases{
        {"nothing changed", three, three, {}, {}},
        {"one line's text changed",
         three,
         {Line(u"14:05:07", 0), Line(u"42 °C", 20), Line(u"1875", 40)},
         {{0, 20, 60, 20}, {0, 20, 60, 20}},
         {1}},
        {"a changed line is wider",
         three,
         {Line(u"14:05:07", 0), {u"42.5 °C", 0, 20, {0, 20, 90, 20}}, Line(u"1875", 40)},
         {{0, 20, 60, 20}, {0, 20, 90, 20}},
         {1}},
        {"one line's colour changed, its text the same",
         three,
         {Line(u"14:05:07", 0), {u"41 °C", 0, 20, {0, 20, 60, 20}, 0x000000FF}, Line(u"1875", 40)},
         {{0, 20, 60, 20}, {0, 20, 60, 20}},
         {1}},
        {"a line moved",
         {Line(u"a", 0)},
         {Line(u"a", 5, 3)},
         {{0, 0, 60, 20}, {3, 5, 60, 20}},
         {0}},
        {"a line came", {Line(u"a", 0)}, {Line(u"a", 0), Line(u"b", 20)}, {{0, 20, 60, 20}}, {1}},
        {"a line went", {Line(u"a", 0), Line(u"b", 20)}, {Line(u"a", 0)}, {{0, 20, 60, 20}}, {}},
        {"off the screen: nothing to restore",
         {Line(u"a", 0), {u"b", 0, 140, {}}},
         {Line(u"a", 0), {u"c", 0, 140, {}}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const ScreenRedraw redraw = PlanScreenRedraw(c.before, c.now);
        CHECK(redraw.restored == c.restored);
        CHECK(redraw.drawn == c.drawn);
    }
}

TEST_CASE("lines that overlap a changed one are drawn again, in order, changed or not") {
    // 20 pixels apart with glyphs reaching 30 below: each line overlaps its neighbours.
    auto tall = [](std::u16string text, int y) {
        return DrawnLine{std::move(text), 0, y, {0, y - 5, 60, 35}};
    };
    const std::vector<DrawnLine> before{tall(u"a", 0), tall(u"b", 20), tall(u"c", 40),
                                        tall(u"d", 80)};
    const std::vector<DrawnLine> now{tall(u"a", 0), tall(u"B", 20), tall(u"c", 40), tall(u"d", 80)};
    const ScreenRedraw redraw = PlanScreenRedraw(before, now);
    CHECK(redraw.restored == std::vector<ScreenRect>{{0, 15, 60, 35}, {0, 15, 60, 35}});
    CHECK(redraw.drawn == std::vector<std::size_t>{0, 1, 2});
}

TEST_CASE("rectangles overlap only where both hold pixels") {
    const ScreenRect rect{10, 10, 10, 10};
    CHECK(Overlaps(rect, {19, 19, 10, 10}));
    CHECK_FALSE(Overlaps(rect, {20, 10, 10, 10}));
    CHECK_FALSE(Overlaps(rect, {10, 20, 10, 10}));
    CHECK_FALSE(Overlaps(rect, {12, 12, 0, 6}));
    CHECK_FALSE(Overlaps(ScreenRect{}, rect));
}
