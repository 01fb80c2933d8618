// The plain functions behind live readings: the texts shown, the show choice, and the
// system's own figures from /proc.

#include "sensors/SensorFeed.h"
#include "sensors/SensorNaming.h"
#include "sensors/SensorText.h"
#include "sensors/SystemFigures.h"

#include <doctest/doctest.h>

#include <clocale>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace corvatine;

TEST_CASE("a reading's text is its value in its unit, in at most five characters") {
    struct Case {
        ReadingKind kind;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {ReadingKind::Temperature, 41.0, "41\u00B0C"},
        {ReadingKind::Temperature, 41.499, "41\u00B0C"},
        {ReadingKind::Temperature, 41.5, "42\u00B0C"},
        {ReadingKind::Temperature, -0.4, "0\u00B0C"},
        {ReadingKind::Temperature, -62.5, "-62\u00B0C"}, // as printf rounds: a tie to even
        {ReadingKind::Temperature, -63.5, "-64\u00B0C"},
        {ReadingKind::Temperature, -0.5, "0\u00B0C"},
        {ReadingKind::Temperature, 127.0, "127\u00B0C"},
        {ReadingKind::Temperature, -273.15, "-273\u00B0"},
        {ReadingKind::Temperature, 1250.0, "1250\u00B0"},
        {ReadingKind::Temperature, 127000.0, "127k\u00B0"},
        {ReadingKind::Fan, 1875, "1875"},
        {ReadingKind::Fan, 0, "0"},
        {ReadingKind::Fan, 99999, "99999"},
        {ReadingKind::Fan, 131072, "131k"},
        {ReadingKind::Voltage, 1.264, "1.26V"},
        {ReadingKind::Voltage, 0.005, "0.01V"},
        {ReadingKind::Voltage, 12.385, "12.4V"},
        {ReadingKind::Voltage, -12.0, "-12V"},
        {ReadingKind::Voltage, -5.02, "-5.0V"},
        {ReadingKind::Voltage, 650.0, "650V"},
        {ReadingKind::Vid, 1.2, "1.20V"},
        {ReadingKind::Power, 31.0, "31.0W"},
        {ReadingKind::Power, 0.25, "0.25W"},
        {ReadingKind::Power, 220.4, "220W"},
        {ReadingKind::Power, 1500.0, "1500W"},
        {ReadingKind::Power, 15000.0, "15kW"},
        {ReadingKind::Energy, 123456789.0, "123MJ"},
        {ReadingKind::Current, 1.255, "1.25A"}, // a hair below its half in binary
        {ReadingKind::Current, 4.625, "4.62A"},
        {ReadingKind::Current, 4.635, "4.63A"},
        {ReadingKind::Power, 0.125, "0.12W"},
        {ReadingKind::Power, 0.375, "0.38W"},
        {ReadingKind::Current, -1.25, "-1.2A"},
        {ReadingKind::Voltage, -0.001, "0.00V"},
        {ReadingKind::Humidity, 45.46, "45.5%"},
        {ReadingKind::Humidity, 100, "100%"},
        {ReadingKind::Intrusion, 1, "ALARM"},
        {ReadingKind::Intrusion, 0, "OK"},
        {ReadingKind::Beep, 1, "ON"},
        {ReadingKind::Beep, 0, "OFF"},
        {ReadingKind::Temperature, std::numeric_limits<double>::quiet_NaN(), "N/A"},
        {ReadingKind::Power, std::numeric_limits<double>::infinity(), "N/A"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.value);
        const std::string text = ReadingText(c.kind, c.value);
        CHECK(text == c.text);
        CHECK(CountCharacters(text) <= kMaxReadingTextLength);
    }
    CHECK(PercentText(23) == "23%");
    CHECK(PercentText(100) == "100%");
}

TEST_CASE("whatever a value, its text fits five characters") {
    for (const ReadingKind kind :
         {ReadingKind::Temperature, ReadingKind::Fan, ReadingKind::Voltage, ReadingKind::Power,
          ReadingKind::Energy, ReadingKind::Current, ReadingKind::Humidity, ReadingKind::Vid}) {
        for (double value = 1e-4; value < 1e19; value *= 1.7) {
            for (const double signed_ : {value, -value}) {
                CAPTURE(signed_);
                CHECK(CountCharacters(ReadingText(kind, signed_)) <= kMaxReadingTextLength);
            }
        }
    }
}

TEST_CASE("a sample shows lm-sensors' marks where it has no number, and its number with an alarm") {
    struct Case {
        ReadingKind kind;
        MonitorSample sample;
        const char* text;
    };
    const Case cases[] = {
        {ReadingKind::Voltage, {true, 0.528, true, false}, "0.53V"}, // the alarm goes beside
        {ReadingKind::Temperature, {true, 101, true, false}, "101\u00B0C"},
        {ReadingKind::Voltage, {true, 1500, false, true}, "FAULT"},
        {ReadingKind::Voltage, {false, std::nullopt, false, true}, "FAULT"},
        {ReadingKind::Voltage, {false, std::nullopt, false, false}, "N/A"},
        {ReadingKind::Voltage, {false, std::nullopt, true, false}, "N/A"},
        {ReadingKind::Voltage, {true, std::nullopt, false, false}, "N/A"},  // flags alone, none set
        {ReadingKind::Voltage, {true, std::nullopt, true, false}, "ALARM"}, // flags alone, alarm
        {ReadingKind::Intrusion, {true, std::nullopt, true, false}, "ALARM"},
        {ReadingKind::Intrusion, {true, 0, true, false}, "ALARM"},
        {ReadingKind::Intrusion, {true, 0, false, false}, "OK"},
        {ReadingKind::Voltage, {true, 0.528, false, false}, "0.53V"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(SampleText(c.kind, c.sample) == c.text);
    }
}

TEST_CASE("the time of day reads like the clock on the screen") {
    std::setlocale(LC_TIME, "C");
    std::tm time{};
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 7;
    CHECK(TimeOfDayText(time) == "14:05:07");
    time.tm_hour = 9;
    CHECK(TimeOfDayText(time) == "09:05:07");
}

TEST_CASE("the show choice lists identifiers in the user's order") {
    struct Case {
        std::string show;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases{
        {"STIME,TCPU,FCPU,SCPUUTI", {"STIME", "TCPU", "FCPU", "SCPUUTI"}},
        {" tcpu , Fcpu\t,,", {"TCPU", "FCPU"}},
        {"FCPU,TCPU,FCPU", {"FCPU", "TCPU"}},
        {"", {}},
        {" , ,", {}},
        {"TCPU;FCPU SCPUUTI\tSTIME", {"TCPU", "FCPU", "SCPUUTI", "STIME"}},
        {"T CPU", {"T", "CPU"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.show);
        CHECK(ParseSensorChoice(c.show) == c.ids);
    }
}

TEST_CASE("CPU use is the busy share of the time between two samples") {
    const std::string stat = "cpu  100 10 50 800 40 0 0 0 30 0\ncpu0 100 10 50 800 40 0 0 0 30 0\n";
    const auto times = ParseCpuTimes(stat);
    REQUIRE(times);
    // Guest time (30) is part of user time already; idle and iowait are idle.
    CHECK(times->total == 1000);
    CHECK(times->busy == 160);

    struct Case {
        std::string stat;
        std::optional<CpuTimes> times;
    };
    const std::vector<Case> parsed{
        {"cpu  1 2 3 4\n", CpuTimes{6, 10}},
        {"cpu  1 2 3 4 5 6 7 8\n", CpuTimes{27, 36}},
        {"cpu  1 2 3\n", std::nullopt},
        {"cpu0 1 2 3 4 5\n", std::nullopt},
        {"intr 1 2 3 4\ncpu  1 2 3 4\n", std::nullopt},
        {"cpu  1 2 x 4 5\n", std::nullopt},
        {"", std::nullopt},
        // Near 2^63 and beyond, as fake /proc views in containers give them.
        {"cpu  9223372036854775807 9223372036854775807 0 1\n",
         CpuTimes{18446744073709551614ULL, 18446744073709551615ULL}},
        {"cpu  18446744073709551615 1 0 0\n", std::nullopt},
    };
    for (const Case& c : parsed) {
        CAPTURE(c.stat);
        CHECK(ParseCpuTimes(c.stat) == c.times);
    }

    struct Share {
        CpuTimes earlier;
        CpuTimes later;
        std::optional<int> percent;
    };
    const std::vector<Share> shares{
        {{100, 1000}, {123, 1100}, 23},
        {{100, 1000}, {200, 1100}, 100},
        {{100, 1000}, {100, 1100}, 0},
        {{0, 0}, {1, 200}, 1}, // half a percent rounds up
        {{0, 0}, {1, 201}, 0},
        {{100, 1000}, {100, 1000}, std::nullopt}, // no tick passed
        {{100, 1000}, {50, 900}, std::nullopt},   // counters went back
        {{0, 0}, {9223372036854775807ULL, 18446744073709551615ULL}, 50},
        {{0, 0}, {18446744073709551614ULL, 18446744073709551615ULL}, 100},
        {{1, 1}, {2, 18446744073709551615ULL}, 0},
    };
    for (const Share& s : shares) {
        CAPTURE(s.later.busy);
        CAPTURE(s.later.total);
        CHECK(CpuUsePercent(s.earlier, s.later) == s.percent);
    }
}

TEST_CASE("memory use is what cannot be had of the total") {
    struct Case {
        std::string meminfo;
        std::optional<int> percent;
    };
    const std::vector<Case> cases{
        {"MemTotal:       16318412 kB\nMemFree:         1203344 kB\n"
         "MemAvailable:   12238809 kB\nBuffers: 402112 kB\nCached: 5123400 kB\n",
         25},
        // Before MemAvailable: free memory, buffers and page cache can be had.
        {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 620 kB\n", 23},
        {"MemTotal: 1000 kB\nMemAvailable: 1200 kB\n", 0},
        {"MemTotal: 1000 kB\nMemAvailable: 0 kB\n", 100},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        {"MemFree: 100 kB\n", std::nullopt},
        {"MemTotalX: 1000 kB\nMemTotal: 2000 kB\nMemAvailable: 1000 kB\n", 50},
        {"MemTotal: lots\n", std::nullopt},
        {"", std::nullopt},
        {"MemTotal: 18446744073709551615 kB\nMemAvailable: 9223372036854775807 kB\n", 50},
        {"MemTotal: 18446744073709551615 kB\nMemFree: 18446744073709551615 kB\n"
         "Buffers: 18446744073709551615 kB\nCached: 1 kB\n",
         0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.meminfo);
        CHECK(MemoryUsePercent(c.meminfo) == c.percent);
    }
}
