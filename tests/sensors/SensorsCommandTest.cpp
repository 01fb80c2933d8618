// corvatine-sensors' parts: its command line, and the table and JSON it prints.

#include "sensors/SensorsCommandLine.h"
#include "sensors/SensorsListing.h"

#include <doctest/doctest.h>

#include <cmath>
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
                      std::optional<double> value, std::string unit) {
    LiveSensorInfo info;
    info.id = std::move(id);
    info.label = label;
    info.sensorsLabel = std::move(label);
    info.chip = "nct6798-isa-0290";
    info.file = "/sys/class/hwmon/hwmon2/temp1_input";
    info.unit = std::move(unit);
    return {info, std::move(text), value};
}

} // namespace

// Columns line up by characters, not bytes: a degree sign is one column.
TEST_CASE("the table") {
    const std::string table = ReadingsTable({Reading("TCPU", "CPU", "45.0°C", 45.0, "°C"),
                                             Reading("FCPU", "Fan 1", "1250", 1250, "RPM")});
    CHECK(table == "ID    LABEL  TEXT    CHIP              SOURCE\n"
                   "TCPU  CPU    45.0°C  nct6798-isa-0290  /sys/class/hwmon/hwmon2/temp1_input\n"
                   "FCPU  Fan 1  1250    nct6798-isa-0290  /sys/class/hwmon/hwmon2/temp1_input\n");
}

TEST_CASE("the JSON") {
    const std::string json = ReadingsJson(
        {Reading("T\"Q", "a\\b\tc", "N/A", std::nullopt, ""), Reading("V", "in0", "1.5", 1.5, "V"),
         Reading("X", "x", "?", std::numeric_limits<double>::quiet_NaN(), "")});
    CHECK(
        json ==
        "[\n"
        "  {\"id\": \"T\\\"Q\", \"label\": \"a\\\\b\\u0009c\", \"text\": \"N/A\", \"value\": null, "
        "\"unit\": \"\", \"chip\": \"nct6798-isa-0290\", "
        "\"source\": \"/sys/class/hwmon/hwmon2/temp1_input\"},\n"
        "  {\"id\": \"V\", \"label\": \"in0\", \"text\": \"1.5\", \"value\": 1.5, "
        "\"unit\": \"V\", \"chip\": \"nct6798-isa-0290\", "
        "\"source\": \"/sys/class/hwmon/hwmon2/temp1_input\"},\n"
        "  {\"id\": \"X\", \"label\": \"x\", \"text\": \"?\", \"value\": null, "
        "\"unit\": \"\", \"chip\": \"nct6798-isa-0290\", "
        "\"source\": \"/sys/class/hwmon/hwmon2/temp1_input\"}\n"
        "]\n");
    CHECK(ReadingsJson({}) == "[\n]\n");
}
