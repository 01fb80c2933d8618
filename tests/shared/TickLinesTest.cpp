#include "shared/TickLines.h"
#include "FakeRegistry.h"
#include "sensors/SensorFeed.h"
#include "shared/ClockText.h"
#include "shared/ErrorText.h"
#include "shared/ReadingLevels.h"
#include "shared/ScreenLine.h"

#include <doctest/doctest.h>

#include <tuple>
#include <vector>

using namespace corvatine;
using corvatine::testing::FakeSensorKey;
using corvatine::testing::FakeValue;
using corvatine::testing::Sz;

namespace {

/// The sensor key with a fixed set of readings, listed as a tick lists them, and what the
/// user chose for them (nothing, unless a test says).
struct SensorKey : FakeSensorKey {
    explicit SensorKey(std::vector<FakeValue> values) : FakeSensorKey(std::move(values)) {
        OpenSensorSource(reader, names);
    }
    TickReadings tick() { return {reader, names, shown, units, levels}; }
    std::vector<std::string> names;
    std::vector<ShownReading> shown;
    TemperatureUnit units = TemperatureUnit::Celsius;
    std::vector<TrackedLevel> levels;
};

using DrawnLine = std::tuple<int, int, std::string>;

std::vector<DrawnLine> GraphTick(SensorKey& key, bool fullString, int x, int y) {
    std::vector<DrawnLine> drawn;
    TickReadings readings = key.tick();
    ForEachGraphLine(readings, fullString, x, y,
                     [&](int lineX, int lineY, const std::string& line, ReadingLevel) {
                         drawn.emplace_back(lineX, lineY, line);
                     });
    return drawn;
}

/// The lines of one graph tick, each with its level.
std::vector<std::pair<std::string, ReadingLevel>> GraphLevels(SensorKey& key, bool fullString) {
    std::vector<std::pair<std::string, ReadingLevel>> drawn;
    TickReadings readings = key.tick();
    ForEachGraphLine(readings, fullString, 0, 0,
                     [&](int, int, const std::string& line, ReadingLevel level) {
                         drawn.emplace_back(line, level);
                     });
    return drawn;
}

std::vector<std::string> TextTick(SensorKey& key, bool fullString) {
    std::vector<std::string> lines{"left over"};
    TickReadings readings = key.tick();
    ReadTextModeLines(readings, fullString, lines);
    return lines;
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
    TickReadings readings = key.tick();
    CHECK_THROWS_AS(ForEachGraphLine(readings, false, 200, 0,
                                     [&](int x, int y, const std::string& line, ReadingLevel) {
                                         drawn.emplace_back(x, y, line);
                                     }),
                    SensorError);
    CHECK(drawn.empty()); // off the screen, yet read: the error still shows

    std::vector<std::string> lines{"left over"};
    CHECK_THROWS_AS(ReadTextModeLines(readings, true, lines), SensorError);
    CHECK(lines == std::vector<std::string>{"A          1"});
}

TEST_CASE("a text-mode tick lists every V reading with its filler shown as blanks") {
    SensorKey key({{"Value.TCPU", RegistryType::String, Sz("4[1")},
                   {"Label.TCPU", RegistryType::String, Sz("CPU")},
                   {"Value.FCPU", RegistryType::String, Sz("1875 RPM")}});
    CHECK(TextTick(key, true) == std::vector<std::string>{"TCPU     4 1", "FCPU1875 RPM"});
    CHECK(TextTick(key, false) == std::vector<std::string>{"         4 1", "    1875 RPM"});
}

TEST_CASE("a reading past a threshold: its level in graph mode, its mark in text mode") {
    SensorKey key({{"Value.TCPU", RegistryType::String, Sz("41 \u00B0C")},
                   {"Label.TCPU", RegistryType::String, Sz("CPU")},
                   {"Value.FCPU", RegistryType::String, Sz("1875 RPM")},
                   {"Value.VCPU", RegistryType::String, Sz("1,264 V")},
                   {"Value.PGPU", RegistryType::String, Sz("15kW")},
                   {"Value.TGPU", RegistryType::String, Sz("N/A")}});
    key.shown.resize(key.names.size());
    key.shown[0] = {"", 40, 80};       // warning
    key.shown[2] = {"", 2500, 2000};   // a lower limit, past critical
    key.shown[3] = {"", 1.2, 1.25};    // past critical, decimals of a comma locale
    key.shown[4] = {"", 12000, 20000}; // 15 kW: warning
    key.shown[5] = {"", 1, 2};         // no number: nothing to be past

    using Level = ReadingLevel;
    CHECK(GraphLevels(key, true) ==
          std::vector<std::pair<std::string, Level>>{{"TCPU   41 \u00B0C", Level::Warning},
                                                     {"FCPU1875 RPM", Level::Critical},
                                                     {"VCPU 1,264 V", Level::Critical},
                                                     {"PGPU    15kW", Level::Warning},
                                                     {"TGPU     N/A", Level::Normal}});
    // The mark takes the place of a blank; a line with none to spare gets longer.
    CHECK(TextTick(key, true) == std::vector<std::string>{"*TCPU  41 \u00B0C", "!FCPU1875 RPM",
                                                          "!VCPU1,264 V", "*PGPU   15kW",
                                                          "TGPU     N/A"});
    CHECK(TextTick(key, false) == std::vector<std::string>{"*      41 \u00B0C", "!   1875 RPM",
                                                           "!    1,264 V", "*       15kW",
                                                           "         N/A"});
}

TEST_CASE("a hardware alarm is critical, with its number and without thresholds") {
    SensorKey key({{"Value.TCPU", RegistryType::String, Sz("101\u00B0C")},
                   {"Value.IN0", RegistryType::String, Sz("ALARM")},
                   {"Value.FCPU", RegistryType::String, Sz("1875")}});
    key.state->alarmed = {"Value.TCPU", "Value.IN0"};
    using Level = ReadingLevel;
    CHECK(GraphLevels(key, true) ==
          std::vector<std::pair<std::string, Level>>{{"TCPU   101\u00B0C", Level::Critical},
                                                     {"IN0    ALARM", Level::Critical},
                                                     {"FCPU    1875", Level::Normal}});
    // Once the alarm is off, the number alone decides again.
    key.state->alarmed.clear();
    key.shown = {{"", 100, std::nullopt}, {}, {}};
    CHECK(TextTick(key, true) ==
          std::vector<std::string>{"*TCPU  101\u00B0C", "IN0    ALARM", "FCPU    1875"});
}

TEST_CASE("a tick keeps each reading's level: a value wavering on a threshold keeps its colour") {
    SensorKey key({{"Value.TCPU", RegistryType::String, Sz("")}});
    key.shown = {{"", 80, 90}};
    const auto levelAt = [&key](const std::string& text) {
        key.state->Find("Value.TCPU")->data = Sz(text);
        return GraphLevels(key, true).at(0).second;
    };
    using Level = ReadingLevel;
    const std::vector<std::pair<std::string, Level>> sequence{
        {"79 C", Level::Normal},   {"80 C", Level::Warning},  {"79 C", Level::Warning},
        {"80 C", Level::Warning},  {"78 C", Level::Normal},   {"79 C", Level::Normal},
        {"91 C", Level::Critical}, {"89 C", Level::Critical}, {"88 C", Level::Warning},
        {"N/A", Level::Normal},    {"79 C", Level::Normal}};
    for (const auto& step : sequence) {
        CAPTURE(step.first);
        CHECK(levelAt(step.first) == step.second);
    }
    // Another reading in that place starts afresh.
    levelAt("80 C");
    key.names[0] = "Value.TGPU";
    key.state->values[0].name = "Value.TGPU";
    key.state->values[0].data = Sz("79 C");
    CHECK(GraphLevels(key, true).at(0).second == Level::Normal);
}

TEST_CASE("the user's screen names and unit") {
    SensorKey key({{"Value.T422ND", RegistryType::String, Sz("45\u00B0C")},
                   {"Value.TMOBO", RegistryType::String, Sz("34,5 \u00B0C")},
                   {"Value.VCPU", RegistryType::String, Sz("1.26V")},
                   {"Value.STIME", RegistryType::String, Sz("14:05")}});
    key.shown = {{"CORE0", 80, 90}, {}, {"VCORE", std::nullopt, std::nullopt}, {}};

    SUBCASE("a screen name in place of the identifier, in both modes; the time keeps none") {
        CHECK(GraphTick(key, true, 0, 0) == std::vector<DrawnLine>{{0, 0, "CORE0   45\u00B0C"},
                                                                   {0, 20, "TMOBO34,5 \u00B0C"},
                                                                   {0, 40, "VCORE  1.26V"},
                                                                   {0, 60, "     14:05  "}});
        CHECK(TextTick(key, true)[2] == "VCORE  1.26V");
        CHECK(TextTick(key, false)[2] == "       1.26V");
        key.shown[3].screenName = "TIME";
        CHECK(TextTick(key, true)[3] == "TIME 14:05  ");
    }
    SUBCASE("temperatures in Fahrenheit, compared with thresholds in Celsius") {
        key.units = TemperatureUnit::Fahrenheit;
        key.shown[0] = {"CORE0", 44, 90};
        CHECK(GraphLevels(key, true) == std::vector<std::pair<std::string, ReadingLevel>>{
                                            {"CORE0  113\u00B0F", ReadingLevel::Warning},
                                            {"TMOBO94,1 \u00B0F", ReadingLevel::Normal},
                                            {"VCORE  1.26V", ReadingLevel::Normal},
                                            {"     14:05  ", ReadingLevel::Normal}});
    }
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
