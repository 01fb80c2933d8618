#include "display/ScreenRedraw.h"

#include <doctest/doctest.h>

#include <vector>

using namespace corvatine;

namespace {

/// A line of `text` at row `y`, its glyphs within 20 pixels below it and 60 to its right.
DrawnLine Line(std::u16string text, int y, int x = 0) {
    return {std::move(text), x, y, {x, y, x + 60, y + 20}};
}

} // namespace

TEST_CASE("a tick draws again only under lines that changed, came or went") {
    struct Case {
        const char* name;
        std::vector<DrawnLine> before;
        std::vector<DrawnLine> now;
        std::vector<ScreenBox> restored;
        std::vector<std::size_t> drawn;
    };
    const std::vector<DrawnLine> three{Line(u"14:05:07", 0), Line(u"41 °C", 20), Line(u"1875", 40)};
    const std::vector<Case> cases{
        {"nothing changed", three, three, {}, {}},
        {"one line's text changed",
         three,
         {Line(u"14:05:07", 0), Line(u"42 °C", 20), Line(u"1875", 40)},
         {{0, 20, 60, 40}, {0, 20, 60, 40}},
         {1}},
        {"a changed line is wider",
         three,
         {Line(u"14:05:07", 0), {u"42.5 °C", 0, 20, {0, 20, 90, 40}}, Line(u"1875", 40)},
         {{0, 20, 60, 40}, {0, 20, 90, 40}},
         {1}},
        {"a line moved",
         {Line(u"a", 0)},
         {Line(u"a", 5, 3)},
         {{0, 0, 60, 20}, {3, 5, 63, 25}},
         {0}},
        {"a line came", {Line(u"a", 0)}, {Line(u"a", 0), Line(u"b", 20)}, {{0, 20, 60, 40}}, {1}},
        {"a line went", {Line(u"a", 0), Line(u"b", 20)}, {Line(u"a", 0)}, {{0, 20, 60, 40}}, {}},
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
        return DrawnLine{std::move(text), 0, y, {0, y - 5, 60, y + 30}};
    };
    const std::vector<DrawnLine> before{tall(u"a", 0), tall(u"b", 20), tall(u"c", 40),
                                        tall(u"d", 80)};
    const std::vector<DrawnLine> now{tall(u"a", 0), tall(u"B", 20), tall(u"c", 40),
                                     tall(u"d", 80)};
    const ScreenRedraw redraw = PlanScreenRedraw(before, now);
    CHECK(redraw.restored == std::vector<ScreenBox>{{0, 15, 60, 50}, {0, 15, 60, 50}});
    CHECK(redraw.drawn == std::vector<std::size_t>{0, 1, 2});
}

TEST_CASE("boxes overlap only where both hold pixels") {
    const ScreenBox box{10, 10, 20, 20};
    CHECK(box.overlaps({19, 19, 30, 30}));
    CHECK_FALSE(box.overlaps({20, 10, 30, 20}));
    CHECK_FALSE(box.overlaps({10, 20, 20, 30}));
    CHECK_FALSE(box.overlaps({12, 12, 12, 18}));
    CHECK_FALSE(ScreenBox{}.overlaps(box));
}
