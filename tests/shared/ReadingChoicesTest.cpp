#include "shared/ReadingChoices.h"

#include "../TemporaryDirectory.h"

#include <doctest/doctest.h>

#include <fstream>
#include <iterator>

using namespace corvatine;

namespace {

std::filesystem::path WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_CASE("a threshold as the user types it") {
    struct Case {
        const char* typed;
        std::optional<ThresholdChoice> parsed;
        const char* stored;
    };
    const Case cases[] = {
        {"", ThresholdChoice{}, ""},
        {"  ", ThresholdChoice{}, ""},
        {"80", ThresholdChoice{true, 80.0}, "80"},
        {" +1.35 ", ThresholdChoice{true, 1.35}, "1.35"},
        {"-5.5", ThresholdChoice{true, -5.5}, "-5.5"},
        {"None", ThresholdChoice{true, std::nullopt}, "none"},
        {"80C", std::nullopt, nullptr},
        {"1,5", std::nullopt, nullptr},
        {"inf", std::nullopt, nullptr},
        {"nan", std::nullopt, nullptr},
    };
    for (const Case& each : cases) {
        CAPTURE(each.typed);
        const std::optional<ThresholdChoice> parsed = ParseThreshold(each.typed);
        CHECK(parsed == each.parsed);
        if (parsed) {
            CHECK(ThresholdText(*parsed) == each.stored);
            CHECK(ParseThreshold(ThresholdText(*parsed)) == parsed);
        }
    }
}

TEST_CASE("the readings' choices are read from [SENSORS] and written back to it") {
    const testing::TemporaryDirectory folder;
    const std::filesystem::path file =
        WriteFile(folder.path() / "settings.ini", "[GRAPH]\nmode=1\n"
                                                  "[SENSORS]\n"
                                                  "source=auto\n"
                                                  "show=TCPU, coretemp/temp2\n"
                                                  "NAME.coretemp/temp2=CPU0\n"
                                                  "warning.coretemp/temp2=75\n"
                                                  "critical.coretemp/temp2=none\n"
                                                  "warning.nct6798/fan2=oops\n"
                                                  "warning-colour=65535\n"
                                                  "critical-colour=16777216\n"
                                                  "units=Fahrenheit\n");
    const ReadingChoices loaded = LoadReadingChoices(ProfileFileText::Read(file));

    REQUIRE(loaded.shown);
    CHECK(*loaded.shown == std::vector<std::string>{"TCPU", "CORETEMP/TEMP2"});
    const ReadingChoice& core = loaded.For("CoreTemp/Temp2");
    CHECK(core.screenName == "CPU0");
    CHECK(core.warning == ThresholdChoice{true, 75.0});
    CHECK(core.critical == ThresholdChoice{true, std::nullopt});
    CHECK(core.critical.Or(100.0) == std::nullopt);
    CHECK(loaded.For("coretemp/temp2").warning.Or(90.0) == 75.0);
    // A threshold not understood keeps the hardware's, but the reading counts as chosen for.
    CHECK(loaded.For("nct6798/fan2").IsDefault());
    CHECK(loaded.readings.contains("NCT6798/FAN2"));
    CHECK(loaded.For("system/time").IsDefault());
    CHECK_FALSE(loaded.readings.contains("SYSTEM/TIME"));
    CHECK(loaded.warningColour == 65535);
    CHECK(loaded.criticalColour == kDefaultCriticalColour);
    CHECK(loaded.units == TemperatureUnit::Fahrenheit);

    SUBCASE("a new choice replaces the old lines, undoes what was undone, keeps the rest") {
        ReadingChoice fan;
        fan.screenName = "CPUFAN";
        fan.critical = ThresholdChoice{true, 300.0};
        const StoredReadingChoices stored({"nct6798/fan2", "TCPU", "odd key"},
                                          {{"TCPU", {}},
                                           {"coretemp/temp2", {}},
                                           {"nct6798/fan2", fan},
                                           {"system/time", {}},
                                           {"bad=key", fan}},
                                          loaded);
        StoreProfileStrings(file, stored.Entries());
        const std::string text = ReadFile(file);
        CHECK(text == "[GRAPH]\nmode=1\n"
                      "[SENSORS]\n"
                      "source=auto\n"
                      "show=nct6798/fan2,TCPU\n"
                      "NAME.coretemp/temp2=\n"
                      "warning.coretemp/temp2=\n"
                      "critical.coretemp/temp2=\n"
                      "warning.nct6798/fan2=\n"
                      "warning-colour=65535\n"
                      "critical-colour=16777216\n"
                      "units=Fahrenheit\n"
                      "name.nct6798/fan2=CPUFAN\n"
                      "critical.nct6798/fan2=300\n");
        const ReadingChoices reread = LoadReadingChoices(ProfileFileText::Read(file));
        CHECK(*reread.shown == std::vector<std::string>{"NCT6798/FAN2", "TCPU"});
        CHECK(reread.For("coretemp/temp2").IsDefault());
        CHECK(reread.For("nct6798/fan2") == fan);
    }
}

TEST_CASE("a reading's line written twice counts as a lookup of it finds it: the first") {
    const testing::TemporaryDirectory folder;
    const std::filesystem::path file =
        WriteFile(folder.path() / "settings.ini", "[SENSORS]\n"
                                                  "warning.TCPU=75\n"
                                                  "Warning.tcpu=99\n"
                                                  "name.TCPU = CPU \n"
                                                  "[SENSORS]\n"
                                                  "critical.TCPU=100\n");
    const ProfileFileText text = ProfileFileText::Read(file);
    const ReadingChoices loaded = LoadReadingChoices(text);
    const ReadingChoice& cpu = loaded.For("tcpu");
    CHECK(cpu.warning == ParseThreshold(text.String(kSensorsSection, "warning.tcpu", "")));
    CHECK(cpu.warning == ThresholdChoice{true, 75.0});
    CHECK(cpu.screenName == "CPU");
    // Only the first section of a name counts, as for every other key.
    CHECK_FALSE(cpu.critical.set);
}
