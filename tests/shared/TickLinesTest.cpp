#include "shared/TickLines.h"
#include "FakeRegistry.h"
#include "sensors/SensorFeed.h"
#include "shared/ClockText.h"
#include "shared/ErrorText.h"
#include "shared/ScreenLine.h"

#include <doctest/doctest.h>

#include <tuple>
#include <vector>

using namespace corvatine;
using corvatine::testing::FakeRegistry;
using corvatine::testing::FakeRegistryState;
using corvatine::testing::FakeValue;

namespace {

std::string Sz(const std::string& text) { return text + '\0'; }

/// The sensor key with a fixed set of readings, listed as a tick lists them.
struct SensorKey {
    explicit SensorKey(std::vector<FakeValue> values)
        : state(std::make_shared<FakeRegistryState>()),
          reader(std::make_unique<FakeRegistry>(state)) {
        state->values = std::move(values);
        OpenSensorSource(reader, names);
    }
    std::shared_ptr<FakeRegistryState> state;
    RegistryReader reader;
    std::vector<std::string> names;
};

using DrawnLine = std::tuple<int, int, std::string>;

std::vector<DrawnLine> GraphTick(SensorKey& key, bool fullString, int x, int y) {
    std::vector<DrawnLine> drawn;
    ForEachGraphLine(key.reader, key.names, fullString, x, y,
                     [&](int lineX, int lineY, const std::string& line) {
                         drawn.emplace_back(lineX, lineY, line);
                     });
    return drawn;
}

} // namespace

TEST_CASE(
    "a graph tick draws each V reading 20 pixels below the last, while it reaches the screen") {
    SensorKey key({{"Value.TCPU", RegistryType::String, Sz("41 C")},
                   {"Label.TCPU", RegistryType::String, Sz("CPU")},
                   {"Value.FCPU", RegistryType::String, Sz("1875 RPM")},
                   {"Value.STIME", RegistryType::String, Sz("14:05")}});

    // The time is the one reading shown without its name, two blanks after it.
    SUBCASE("from the top-left corner, value alone right-aligned") {
        CHECK(GraphTick(key, false, 0, 0) == std::vector<DrawnLine>{{0, 0, "        41 C"},
                                                                    {0, 20, "    1875 RPM"},
                                                                    {0, 40, "     14:05  "}});
    }
    SUBCASE("with the full string, at the chosen place") {
        CHECK(GraphTick(key, true, 10, 6) == std::vector<DrawnLine>{{10, 6, "TCPU    41 C"},
                                                                    {10, 26, "FCPU1875 RPM"},
                                                                    {10, 46, "     14:05  "}});
    }
    SUBCASE("a line starting at the bottom edge or lower is read but not drawn") {
        CHECK(GraphTick(key, false, 0, 92) ==
              std::vector<DrawnLine>{{0, 92, "        41 C"}, {0, 112, "    1875 RPM"}});
        CHECK(GraphTick(key, false, 0, 131).size() == 1);
        CHECK(GraphTick(key, false, 0, 132).empty());
    }
    SUBCASE("a line starting right of the right edge is not drawn at all") {
        CHECK(GraphTick(key, false, 175, 0).size() == 3);
        CHECK(GraphTick(key, false, 176, 0).empty());
    }
}

TEST_CASE("a reading that cannot be read ends the tick with the lines before it drawn") {
    SensorKey key({{"Value.A", RegistryType::String, Sz("1")},
                   {"Value.B", RegistryType::Dword, std::string(4, '\0')},
                   {"Value.C", RegistryType::String, Sz("3")}});
    std::vector<DrawnLine> drawn;
    CHECK_THROWS_AS(ForEachGraphLine(key.reader, key.names, false, 200, 0,
                                     [&](int x, int y, const std::string& line) {
                                         drawn.emplace_back(x, y, line);
                                     }),
                    SensorError);
    CHECK(drawn.empty()); // off the screen, yet read: the error still shows

    std::vector<std::string> lines{"left over"};
    CHECK_THROWS_AS(ReadTextModeLines(key.reader, key.names, true, lines), SensorError);
    CHECK(lines == std::vector<std::string>{"A          1"});
}

TEST_CASE("a text-mode tick lists every V reading with its filler shown as blanks") {
    SensorKey key({{"Value.TCPU", RegistryType::String, Sz("4[1")},
                   {"Label.TCPU", RegistryType::String, Sz("CPU")},
                   {"Value.FCPU", RegistryType::String, Sz("1875 RPM")}});
    std::vector<std::string> lines{"left over"};
    ReadTextModeLines(key.reader, key.names, true, lines);
    CHECK(lines == std::vector<std::string>{"TCPU     4 1", "FCPU1875 RPM"});
    ReadTextModeLines(key.reader, key.names, false, lines);
    CHECK(lines == std::vector<std::string>{"         4 1", "    1875 RPM"});
}

TEST_CASE("a screen line is one line of at most 176 characters") {
    CHECK(ScreenLineCharacters("a\tb\nc\x7F"
                               "d\xC2\x85"
                               "e\xE2\x80\xA8"
                               "f") == U"a b c d e f");
    CHECK(ScreenLineCharacters("caf\xC3\xA9 \xF0\x9F\x8C\xA1") == U"caf\u00E9 \U0001F321");
    CHECK(ScreenLineCharacters("x\xC3(\xFF") == U"x\uFFFD(\uFFFD");
    const std::u32string cut = ScreenLineCharacters(std::string(500, 'w'));
    CHECK(cut == std::u32string(kMaxScreenLineCharacters, U'w'));
    CHECK(ScreenLineCharacters(std::string(500, '\xFF')).size() == 176);
}

TEST_CASE("the error box's full stop and the clock's leading zero") {
    const std::vector<std::pair<std::u16string, std::u16string>> errorCases{
        {u"Cannot open file x.jpg", u"Cannot open file x.jpg."},
        {u"JPEG error #52", u"JPEG error #52."},
        {u"already said.", u"already said."},
        {u"in brackets (42)", u"in brackets (42)"},
        {u"ends in a blank ", u"ends in a blank "},
        {u"caf\u00E9", u"caf\u00E9."},
        {u"", u""}};
    for (const auto& [message, shown] : errorCases) {
        CHECK(ErrorBoxText(message) == shown);
    }
    // The same rule on UTF-8, as standard error shows it.
    CHECK(ErrorBoxText(std::string("caf\xC3\xA9")) == "caf\xC3\xA9.");
    CHECK(ErrorBoxText(std::string("JPEG error #52")) == "JPEG error #52.");
    CHECK(ErrorBoxText(std::string("(42)")) == "(42)");
    CHECK(ErrorOf([] {}) == std::nullopt);
    CHECK(ErrorOf([] { throw SensorError("Value.X is no string"); }) == "Value.X is no string");
    CHECK(ErrorOf([] { throw 42; }) == "Unknown error");
    CHECK(PadClockText(u"9:05:03") == u"09:05:03");
    CHECK(PadClockText(u"10:05:03") == u"10:05:03");
    CHECK(PadClockText(u"9:05 AM") == u"09:05 AM");
    CHECK(PadClockText(u"9:05:03 PM") == u"9:05:03 PM");
}
