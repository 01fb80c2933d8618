// The plain functions behind live readings: parsing what the kernel writes, the texts shown,
// and the short identifiers.

#include "sensors/KernelFiles.h"
#include "sensors/SensorNaming.h"
#include "sensors/SensorText.h"
#include "sensors/SystemFigures.h"

#include <doctest/doctest.h>

#include <clocale>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace corvatine;

TEST_CASE("a reading's text follows its kind's unit and decimals") {
    struct Case {
        std::function<std::string(std::int64_t)> format;
        std::int64_t raw;
        std::string text;
    };
    const std::vector<Case> cases{
        {TemperatureText, 41000, "41 \u00B0C"},
        {TemperatureText, 41499, "41 \u00B0C"},
        {TemperatureText, 41500, "42 \u00B0C"},
        {TemperatureText, 0, "0 \u00B0C"},
        {TemperatureText, -400, "0 \u00B0C"},
        {TemperatureText, -62000, "-62 \u00B0C"},
        {TemperatureText, -62500, "-63 \u00B0C"},
        {TemperatureText, 127000, "127 \u00B0C"},
        {FanText, 1875, "1875 RPM"},
        {FanText, 0, "0 RPM"},
        {VoltageText, 1264, "1.264 V"},
        {VoltageText, 12385, "12.385 V"},
        {VoltageText, 5, "0.005 V"},
        {VoltageText, -12000, "-12.000 V"},
        {PowerText, 45200000, "45.2 W"},
        {PowerText, 45249999, "45.2 W"},
        {PowerText, 45250000, "45.3 W"},
        {PowerText, 31000000, "31.0 W"},
        {PowerText, 999, "0.0 W"},
        {CurrentText, 1250, "1.25 A"},
        {CurrentText, 1255, "1.26 A"},
        {CurrentText, 1254, "1.25 A"},
        {CurrentText, 7, "0.01 A"},
        {CurrentText, -1250, "-1.25 A"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.raw);
        CHECK(c.format(c.raw) == c.text);
    }
    CHECK(PercentText(23) == "23 %");
    CHECK(PercentText(100) == "100 %");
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

TEST_CASE("a sysfs attribute holds one integer and nothing else") {
    struct Case {
        std::string text;
        std::optional<std::int64_t> value;
    };
    const std::vector<Case> cases{
        {"41000\n", 41000},
        {"41000", 41000},
        {"-62000\n", -62000},
        {"0\n", 0},
        {"  41000\n", std::nullopt},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"-\n", std::nullopt},
        {"12abc\n", std::nullopt},
        {"41000\n17\n", std::nullopt},
        {"4.1\n", std::nullopt},
        {"0x10\n", std::nullopt},
        {"+5\n", std::nullopt},
        {"9223372036854775807\n", INT64_MAX},
        {"9223372036854775808\n", std::nullopt},
        {"123456789012345678901234567890", std::nullopt},
        {std::string("41\0"
                     "000\n",
                     7),
         std::nullopt},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(ParseKernelInteger(c.text) == c.value);
    }
}

TEST_CASE("text from a driver is made printable and short") {
    struct Case {
        std::string raw;
        std::size_t limit;
        std::string text;
    };
    const std::vector<Case> cases{
        {"Package id 0\n", 32, "Package id 0"},
        {"  Core\t\t 3  \n", 32, "Core 3"},
        {"Temp\xC3\xA9rature\x01\x7F", 32,
         "Tempr"
         "ature"},
        {"\xFF\xFE\n", 32, ""},
        {std::string(5000, 'x'), 32, std::string(32, 'x')},
        {"abc def", 4, "abc"},
        {"abc def", 5, "abc d"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.raw);
        CHECK(PrintableText(c.raw, c.limit) == c.text);
    }
}

TEST_CASE("a name is compacted into upper-case letters and digits, keeping its number") {
    struct Case {
        std::string text;
        std::size_t room;
        std::string compact;
    };
    const std::vector<Case> cases{
        {"SYSTIN", 6, "SYSTIN"},
        {"CPUTIN", 6, "CPUTIN"},
        {"AUXTIN0", 6, "AUXTI0"},
        {"PECI Agent 0", 6, "PECIA0"},
        {"acpitz 1", 6, "ACPIT1"},
        {"vddgfx", 6, "VDDGFX"},
        {"+3.3V", 6, "33V"},
        {"PCH_CHIP_TEMP", 6, "PCHCHI"},
        {"Sensor 12", 6, "SENS12"},
        {"1234567890", 6, "123456"},
        {"?!", 6, ""},
        {"", 6, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(CompactName(c.text, c.room) == c.compact);
    }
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
        {"T CPU", {"TCPU"}},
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
    };
    for (const Case& c : cases) {
        CAPTURE(c.meminfo);
        CHECK(MemoryUsePercent(c.meminfo) == c.percent);
    }
}
