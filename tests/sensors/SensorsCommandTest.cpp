// corvatine-sensors' parts: its command line, and the table and JSON it prints.

#include "../TemporaryDirectory.h"
#include "sensors/SensorsCommandLine.h"
#include "sensors/SensorsListing.h"

#include <doctest/doctest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace corvatine;

TEST_CASE("the command line") {
    using Action = SensorsCommandLine::Action;
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::string_view textStart;
    };
    const std::vector<Case> cases{
        {{}, Action::List, ""},
        {{"--json", "--root", "/m", "--settings", "s.ini"}, Action::List, ""},
        {{"--help"}, Action::Help, "Usage: corvatine-sensors "},
        {{"-h", "--bogus"}, Action::Help, "Usage: corvatine-sensors "},
        {{"--version"}, Action::Version, "corvatine-sensors " CORVATINE_VERSION "\n"},
        {{"-v"}, Action::Version, "corvatine-sensors " CORVATINE_VERSION "\n"},
        {{"--json", "-v", "--bogus"}, Action::Version, "corvatine-sensors " CORVATINE_VERSION},
        {{"--root"}, Action::Refuse, "corvatine-sensors: --root needs a value\nTry "},
        {{"--json", "--settings"}, Action::Refuse, "corvatine-sensors: --settings needs a value"},
        {{"--bogus"}, Action::Refuse, "corvatine-sensors: unknown option --bogus\nTry "},
    };
    for (const Case& c : cases) {
        CAPTURE(c.textStart);
        const SensorsCommandLine parsed = ParseSensorsCommandLine(c.arguments);
        CHECK(parsed.action == c.action);
        CHECK(parsed.text.starts_with(c.textStart));
        CHECK(SensorsCommandStatus(parsed.action) == (c.action == Action::Refuse ? 2 : 0));
    }
    const SensorsCommandLine all =
        ParseSensorsCommandLine({"--json", "--root", "/m", "--settings", "s.ini"});
    CHECK(all.json);
    CHECK(all.root == std::filesystem::path("/m"));
    CHECK(all.settings == std::filesystem::path("s.ini"));
}

namespace {

ListedReading Reading(std::string id, std::string label, std::string text,
                      std::optional<double> value, std::string unit,
                      ReadingFlag flag = ReadingFlag::None) {
    LiveSensorInfo info;
    info.id = std::move(id);
    info.label = label;
    info.sensorsLabel = std::move(label);
    info.chip = "nct6798-isa-0290";
    info.file = "/sys/class/hwmon/hwmon2/temp1_input";
    info.unit = std::move(unit);
    return {info, std::move(text), value, flag};
}

ListedReading WithKey(ListedReading reading, std::string key) {
    reading.info.key = std::move(key);
    return reading;
}

} // namespace

// Columns line up by characters, not bytes: a degree sign is one column.
TEST_CASE("the table") {
    const std::string table =
        ReadingsTable({WithKey(Reading("TCPU", "CPU", "45.0°C", 45.0, "°C"), "nct6798/temp1"),
                       WithKey(Reading("FCPU", "Fan 1", "1250", 1250, "RPM"), "nct6798/fan2")});
    CHECK(table == "NAME  KEY            LABEL  TEXT    CHIP              SOURCE\n"
                   "TCPU  nct6798/temp1  CPU    45.0°C  nct6798-isa-0290  "
                   "/sys/class/hwmon/hwmon2/temp1_input\n"
                   "FCPU  nct6798/fan2   Fan 1  1250    nct6798-isa-0290  "
                   "/sys/class/hwmon/hwmon2/temp1_input\n");
}

TEST_CASE("the table shows an alarm after the number, and once where there is none") {
    const std::string table = ReadingsTable(
        {WithKey(Reading("T", "temp1", "101°C", 101.0, "°C", ReadingFlag::Alarm), "nct6798/temp1"),
         WithKey(Reading("V", "in0", "ALARM", std::nullopt, "V", ReadingFlag::Alarm),
                 "nct6798/in0")});
    CHECK(table == "NAME  KEY            LABEL  TEXT         CHIP              SOURCE\n"
                   "T     nct6798/temp1  temp1  101°C ALARM  nct6798-isa-0290  "
                   "/sys/class/hwmon/hwmon2/temp1_input\n"
                   "V     nct6798/in0    in0    ALARM        nct6798-isa-0290  "
                   "/sys/class/hwmon/hwmon2/temp1_input\n");
}

TEST_CASE("the JSON") {
    const std::string json =
        ReadingsJson({Reading("T\"Q", "a\\b\tc", "N/A", std::nullopt, "", ReadingFlag::NotRead),
                      WithKey(Reading("V", "in0", "1.5", 1.5, "V"), "nct6798/in0"),
                      Reading("X", "x", "?", std::numeric_limits<double>::quiet_NaN(), "")});
    CHECK(
        json ==
        "[\n"
        "  {\"name\": \"T\\\"Q\", \"key\": \"\", \"label\": \"a\\\\b\\u0009c\", \"text\": \"N/A\", "
        "\"value\": null, \"flag\": \"unread\", \"unit\": \"\", "
        "\"chip\": \"nct6798-isa-0290\", "
        "\"source\": \"/sys/class/hwmon/hwmon2/temp1_input\"},\n"
        "  {\"name\": \"V\", \"key\": \"nct6798/in0\", \"label\": \"in0\", \"text\": \"1.5\", "
        "\"value\": 1.5, "
        "\"flag\": null, \"unit\": \"V\", \"chip\": \"nct6798-isa-0290\", "
        "\"source\": \"/sys/class/hwmon/hwmon2/temp1_input\"},\n"
        "  {\"name\": \"X\", \"key\": \"\", \"label\": \"x\", \"text\": \"?\", \"value\": null, "
        "\"flag\": null, \"unit\": \"\", \"chip\": \"nct6798-isa-0290\", "
        "\"source\": \"/sys/class/hwmon/hwmon2/temp1_input\"}\n"
        "]\n");
    CHECK(ReadingsJson({}) == "[\n]\n");
}

namespace {

/// The label and flag members of one reading's JSON.
std::string LabelAndFlag(const ListedReading& reading) {
    const std::string json = ReadingsJson({reading});
    const auto label = json.find("\"label\": ");
    const auto text = json.find(", \"text\"");
    const auto flag = json.find("\"flag\": ");
    const auto unit = json.find(", \"unit\"");
    return json.substr(label, text - label) + " " + json.substr(flag, unit - flag) + " " +
           json.substr(json.find("\"value\": "), flag - 2 - json.find("\"value\": "));
}

} // namespace

TEST_CASE("the JSON is UTF-8 whatever a label's bytes, and says why a reading has no number") {
    struct Case {
        const char* title;
        ListedReading reading;
        std::string expected;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<Case> cases{
        {"UTF-8 kept",
         Reading("F",
                 "L\xC3\xBC"
                 "fter \xC2\xB0",
                 "1250", 1250, "RPM"),
         "\"label\": \"L\xC3\xBC"
         "fter \xC2\xB0\" \"flag\": null \"value\": 1250"},
        {"a Latin-1 byte",
         Reading("F",
                 "L\xFC"
                 "fter",
                 "1250", 1250, "RPM"),
         "\"label\": \"L" + replacement + "fter\" \"flag\": null \"value\": 1250"},
        {"a sequence cut short, and a stray continuation byte",
         Reading("F", "a\xE2\x82", "0", 0, "RPM"),
         "\"label\": \"a" + replacement + replacement + "\" \"flag\": null \"value\": 0"},
        {"an overlong slash", Reading("F", "\xC0\xAF", "0", 0, "RPM"),
         "\"label\": \"" + replacement + replacement + "\" \"flag\": null \"value\": 0"},
        {"a surrogate's number", Reading("F", "\xED\xA0\x80", "0", 0, "RPM"),
         "\"label\": \"" + replacement + replacement + replacement +
             "\" \"flag\": null \"value\": 0"},
        {"a fault: no number",
         Reading("T", "temp2", "FAULT", std::nullopt, "°C", ReadingFlag::Fault),
         "\"label\": \"temp2\" \"flag\": \"fault\" \"value\": null"},
        {"an alarm keeps its number",
         Reading("T", "temp1", "101°C", 101.0, "°C", ReadingFlag::Alarm),
         "\"label\": \"temp1\" \"flag\": \"alarm\" \"value\": 101"},
        {"flags alone, none set",
         Reading("V", "in0", "N/A", std::nullopt, "V", ReadingFlag::NoValue),
         "\"label\": \"in0\" \"flag\": \"novalue\" \"value\": null"},
        {"an alarm flag alone", Reading("V", "in0", "ALARM", std::nullopt, "V", ReadingFlag::Alarm),
         "\"label\": \"in0\" \"flag\": \"alarm\" \"value\": null"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.title);
        CHECK(LabelAndFlag(c.reading) == c.expected);
    }
}

TEST_CASE("the table in the terminal's characters") {
    struct Case {
        const char* text;
        const char* charset;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"41\u00B0C L\u00FC"
         "fter",
         "UTF-8",
         "41\u00B0C L\u00FC"
         "fter"},
        {"41\u00B0C L\u00FC"
         "fter",
         "ISO-8859-1",
         "41\xB0"
         "C L\xFC"
         "fter"},
        {"41\u00B0C 5\u20AC", "ISO-8859-15",
         "41\xB0"
         "C 5\xA4"},
        {"41\u00B0C 5\u20AC", "ISO-8859-1",
         "41\xB0"
         "C 5?"},
        // As lm-sensors prints a degree where the set has none: "+41.0 C".
        {"41\u00B0C L\u00FC"
         "fter",
         "ANSI_X3.4-1968", "41 C L?fter"},
        {"a\xFC"
         "b\n",
         "ISO-8859-1", "a?b\n"},
        {"ID  TEXT\nTCPU  41\u00B0C\n", "ANSI_X3.4-1968", "ID  TEXT\nTCPU  41 C\n"},
        {"41\u00B0C", "NO-SUCH-CHARSET", "41 C"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.charset);
        CAPTURE(c.text);
        CHECK(InCharset(c.text, c.charset) == c.expected);
    }
}

TEST_CASE("CPU use is sampled between the listing and the read, the other figures read once") {
    struct Case {
        const char* title;
        const char* statAtRead; // nullptr: as at the listing
        const char* text;
        std::optional<double> value;
        ReadingFlag flag;
    };
    const Case cases[] = {
        {"a quarter of the ticks busy", "cpu  125 0 100 875 0 0 0 0 0 0\n", "25%", 25.0,
         ReadingFlag::None},
        {"no tick passed", nullptr, "N/A", std::nullopt, ReadingFlag::NotRead},
    };
    for (const Case& c : cases) {
        CAPTURE(c.title);
        testing::TemporaryDirectory root;
        std::filesystem::create_directories(root.path() / "proc");
        const auto write = [&](const char* name, const char* text) {
            std::ofstream(root.path() / "proc" / name, std::ios::binary | std::ios::trunc) << text;
        };
        write("stat", "cpu  100 0 100 800 0 0 0 0 0 0\n");
        write("meminfo", "MemTotal: 1000 kB\nMemAvailable: 400 kB\n");
        const auto sensors = std::make_shared<LiveSensors>(nullptr, root.path());
        if (c.statAtRead != nullptr) {
            write("stat", c.statAtRead);
        }
        const std::vector<ListedReading> readings =
            ReadEveryReading(sensors, std::chrono::seconds(3));
        REQUIRE(readings.size() == 3);
        CHECK(readings[1].info.id == "SCPUUTI");
        CHECK(readings[1].text == c.text);
        CHECK(readings[1].value == c.value);
        CHECK(readings[1].flag == c.flag);
        CHECK(readings[2].info.id == "SMEMUTI");
        CHECK(readings[2].text == "60%");
        CHECK(readings[2].value == 60.0);
        CHECK(readings[2].flag == ReadingFlag::None);
    }
}
