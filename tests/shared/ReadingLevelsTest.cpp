#include "shared/ReadingLevels.h"

#include <doctest/doctest.h>

#include <optional>
#include <string>
#include <vector>

using namespace corvatine;

namespace {

using Level = ReadingLevel;

struct Step {
    double value;
    Level level;
};

/// The levels a reading goes through, tick by tick, from Normal.
std::vector<Level> Levels(const std::vector<Step>& steps, std::optional<double> warning,
                          std::optional<double> critical) {
    std::vector<Level> levels;
    Level previous = Level::Normal;
    for (const Step& step : steps) {
        previous = NextLevel(step.value, warning, critical, previous);
        levels.push_back(previous);
    }
    return levels;
}

std::vector<Level> Expected(const std::vector<Step>& steps) {
    std::vector<Level> levels;
    for (const Step& step : steps) {
        levels.push_back(step.level);
    }
    return levels;
}

} // namespace

TEST_CASE("a reading's level over a sequence of values: entered at the line, left 2 % below") {
    struct Case {
        const char* title;
        std::optional<double> warning;
        std::optional<double> critical;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"warning at 80 (left below 78.4), critical past 90 (left below 88.2)",
         80,
         90,
         {{79.9, Level::Normal},
          {80, Level::Warning}, // at the line: warning
          {79, Level::Warning},
          {80, Level::Warning},
          {78.4, Level::Warning}, // 2 % below: still
          {78.3, Level::Normal},
          {79.5, Level::Normal}, // coming back below the line: not yet
          {90, Level::Warning},  // at critical: not past it
          {90.5, Level::Critical},
          {89, Level::Critical},
          {88.2, Level::Critical},
          {88.1, Level::Warning}, // out of critical, still past warning
          {95, Level::Critical},
          {60, Level::Normal}}},
        {"critical alone",
         std::nullopt,
         100,
         {{100, Level::Normal},
          {101, Level::Critical},
          {98, Level::Critical},
          {97.9, Level::Normal}}},
        {"warning alone",
         1.2,
         std::nullopt,
         {{1.19, Level::Normal},
          {1.2, Level::Warning},
          {1.18, Level::Warning},
          {1.17, Level::Normal},
          {500, Level::Warning}}},
        {"a lower limit: critical below warning, as a fan slowing",
         800,
         500,
         {{1200, Level::Normal},
          {800, Level::Warning},
          {815, Level::Warning}, // within 16 of it
          {817, Level::Normal},
          {500, Level::Warning},
          {499, Level::Critical},
          {509, Level::Critical},
          {511, Level::Warning},
          {0, Level::Critical}}},
        {"thresholds below zero",
         -10,
         -5,
         {{-11, Level::Normal},
          {-10, Level::Warning},
          {-10.2, Level::Warning},
          {-10.21, Level::Normal},
          {-4, Level::Critical},
          {-5.1, Level::Critical},
          {-5.2, Level::Warning}}},
        {"no thresholds",
         std::nullopt,
         std::nullopt,
         {{1e9, Level::Normal}, {-1e9, Level::Normal}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.title);
        CHECK(Levels(c.steps, c.warning, c.critical) == Expected(c.steps));
    }
}

TEST_CASE("a level given before counts only near its threshold") {
    // A reading that comes back to a place of its own with the level of another.
    CHECK(NextLevel(50, 80, 90, Level::Critical) == Level::Normal);
    CHECK(NextLevel(79, 80, 90, Level::Critical) == Level::Warning);
    CHECK(NextLevel(89, 80, std::nullopt, Level::Critical) == Level::Warning);
}

TEST_CASE("the number a reading's text starts with") {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"41 \u00B0C", 41},      {"45,3 \u00B0C", 45.3},
        {"45.3\u00B0C", 45.3},   {"-62\u00B0C", -62},
        {"1.264 V", 1.264},      {"1875 RPM", 1875},
        {"1875", 1875},          {"12 %", 12},
        {"3600 MHz", 3600},                       // another program's unit: as written
        {"3312 MB", 3312},       {"15kW", 15000}, // the live readings' prefixes
        {"1.2k", 1200},          {"123kJ", 123000},
        {"2.5MW", 2.5e6},        {"100k\u00B0", 100000},
        {"  41 C", 41},          {"N/A", std::nullopt},
        {"FAULT", std::nullopt}, {"ALARM", std::nullopt},
        {"OK", std::nullopt},    {"", std::nullopt},
        {"14:05:07", 14},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const std::optional<double> number = LeadingNumber(c.text);
        REQUIRE(number.has_value() == c.number.has_value());
        if (number) {
            CHECK(*number == doctest::Approx(*c.number));
        }
    }
}

TEST_CASE("a temperature's text in degrees Fahrenheit") {
    struct Case {
        const char* celsius;
        const char* fahrenheit; // nullptr: no temperature in Celsius, left alone
    };
    const Case cases[] = {
        {"41\u00B0C", "106\u00B0F"},
        {"41 \u00B0C", "106 \u00B0F"},
        {"45,3 \u00B0C", "113,5 \u00B0F"},
        {"45.3\u00B0C", "113.5\u00B0F"},
        {"-62\u00B0C", "-80\u00B0F"},
        {"-17.8\u00B0C", "0.0\u00B0F"}, // no minus before a zero
        {"-18\u00B0C", "0\u00B0F"},
        {"100\u00B0C", "212\u00B0F"},
        {"+40.0\u00B0C", "+104.0\u00B0F"},
        // Past five characters a live reading's text keeps its degree sign alone.
        {"600\u00B0C", "1112\u00B0"},
        {"1200\u00B0", "2192\u00B0"},
        // Another program's texts are as long as they are.
        {"99 \u00B0C", "210 \u00B0F"},
        {"1200 \u00B0C", "2192 \u00B0F"},
        {"1875 RPM", nullptr},
        {"41 C", nullptr},
        {"41\u00B0F", nullptr},
        {"41\u00B0Cx", nullptr},
        {"N/A", nullptr},
        {"\u00B0C", nullptr},
    };
    for (const Case& c : cases) {
        CAPTURE(c.celsius);
        std::string text = "kept";
        CHECK(FahrenheitText(c.celsius, text) == (c.fahrenheit != nullptr));
        CHECK(text == (c.fahrenheit != nullptr ? c.fahrenheit : "kept"));
    }
}
