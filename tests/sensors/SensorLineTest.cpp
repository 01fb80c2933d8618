#include "FakeRegistry.h"
#include "sensors/SensorFeed.h"

#include <doctest/doctest.h>

#include <optional>

using namespace corvatine;
using corvatine::testing::FakeSensorKey;
using corvatine::testing::FakeValue;
using corvatine::testing::Sz;

namespace {

struct OpenSensorKey : FakeSensorKey {
    explicit OpenSensorKey(std::vector<FakeValue> values) : FakeSensorKey(std::move(values)) {
        reader.OpenKeyReadOnly(kSensorKeyPath);
    }
};

struct LineCase {
    std::string description;
    std::string name;
    RegistryType type;
    /// Empty for a value that is not there any more.
    std::optional<std::string> data;
    bool fullString;
    char filler;
    std::string line;
};

/// How another program changes the value while it is read.
enum class Change { None, GrowsAfterEachSizeQuery, SizeNeverSettles };

struct UnreadableCase {
    std::string description;
    RegistryType type;
    std::string data;
    Change change;
    std::string message;
};

} // namespace

TEST_CASE("a sensor value becomes one display line") {
    const RegistryType sz = RegistryType::String;
    const std::optional<std::string> gone;
    const LineCase cases[] = {
        {"identifier and value padded between", "Value.TCPU", sz, Sz("40"), true, ' ',
         "TCPU      40"},
        {"value alone right-aligned", "Value.TCPU", sz, Sz("40"), false, ' ', "          40"},
        {"text-mode filler, full", "Value.TCPU", sz, Sz("40"), true, '[', "TCPU[[[[[[40"},
        {"text-mode filler, value alone", "Value.TCPU", sz, Sz("40"), false, '[', "[[[[[[[[[[40"},
        {"STIME drops its identifier and gains two fillers", "Value.STIME", sz, Sz("14:05:37"),
         true, ' ', "  14:05:37  "},
        {"STIME, value alone", "Value.STIME", sz, Sz("14:05:37"), false, ' ', "  14:05:37  "},
        {"STIME with text-mode filler", "Value.STIME", sz, Sz("14:05:37"), true, '[',
         "[[14:05:37[["},
        {"stime in lower case is an ordinary identifier", "Value.stime", sz, Sz("14:05:37"), true,
         ' ', "stime14:05:37"},
        {"STIME only as the whole identifier", "Value.STIMEX", sz, Sz("14:05"), true, ' ',
         "STIMEX 14:05"},
        {"exactly twelve characters need no filler", "Value.TCPU", sz, Sz("12345678"), true, ' ',
         "TCPU12345678"},
        {"thirteen characters are not cut", "Value.TCPU", sz, Sz("123456789"), true, ' ',
         "TCPU123456789"},
        {"long value alone is not cut", "Value.TCPU", sz, Sz("1234567890123"), false, ' ',
         "1234567890123"},
        {"empty string value", "Value.TCPU", sz, Sz(""), true, ' ', "TCPU        "},
        {"value without any data", "Value.TCPU", sz, "", true, ' ', "TCPU        "},
        {"value gone since listing", "Value.TCPU", sz, gone, true, ' ', "TCPU        "},
        {"value gone, value alone", "Value.TCPU", sz, gone, false, '[', "[[[[[[[[[[[["},
        {"data ends at its first zero", "Value.TCPU", sz, Sz("40") + "stale", true, ' ',
         "TCPU      40"},
        {"string stored without a terminating zero", "Value.TCPU", sz, "40", true, ' ',
         "TCPU      40"},
        {"expandable string left unexpanded", "Value.TEMP", RegistryType::ExpandString,
         Sz("%TEMP%"), true, ' ', "TEMP  %TEMP%"},
        {"name of six characters has no identifier", "Value.", sz, Sz("40"), true, ' ',
         "          40"},
        {"name shorter than six characters has no identifier", "VT", sz, Sz("40"), true, ' ',
         "          40"},
        {"name of seven characters keeps one", "Value.T", sz, Sz("40"), true, ' ', "T         40"},
        {"degree sign counts as one character", "Value.TCPU", sz, Sz("41 °C"), true, ' ',
         "TCPU   41 °C"},
        {"degree sign, value alone", "Value.TCPU", sz, Sz("41 °C"), false, ' ', "       41 °C"},
        {"multi-byte character in the identifier", "Value.Gehäuse", sz, Sz("33"), true, ' ',
         "Gehäuse   33"},
        {"prefix counted in characters, not bytes", "Wärme.TCPU", sz, Sz("40"), true, ' ',
         "TCPU      40"},
    };
    for (const LineCase& row : cases) {
        CAPTURE(row.description);
        std::vector<FakeValue> values;
        if (row.data) {
            values.push_back({row.name, row.type, *row.data});
        }
        OpenSensorKey key(std::move(values));

        CHECK(FormatSensorLine(key.reader, row.name, row.fullString, row.filler) == row.line);
    }
}

TEST_CASE("data that cannot be shown raises an error naming the value") {
    const std::string invalidType = "Invalid data type for 'Value.TCPU'";
    const UnreadableCase cases[] = {
        {"number", RegistryType::Dword, std::string("\x2a\0\0\0", 4), Change::None, invalidType},
        {"raw bytes", RegistryType::Binary, "40", Change::None, invalidType},
        {"multi-string", RegistryType::MultiString, std::string("40\0\0", 4), Change::None,
         invalidType},
        {"64-bit number", RegistryType::Qword, std::string("\x2a\0\0\0\0\0\0\0", 8), Change::None,
         invalidType},
        {"string growing while read", RegistryType::String, std::string("40", 3),
         Change::GrowsAfterEachSizeQuery, "Failed to get data for 'Value.TCPU'"},
        {"string whose size never settles", RegistryType::String, std::string("40", 3),
         Change::SizeNeverSettles, "Failed to get data for 'Value.TCPU'"},
    };
    for (const UnreadableCase& row : cases) {
        CAPTURE(row.description);
        OpenSensorKey key({{"Value.TCPU", row.type, row.data}});
        if (row.change == Change::GrowsAfterEachSizeQuery) {
            key.state->growingValue = "Value.TCPU";
        }
        if (row.change == Change::SizeNeverSettles) {
            key.state->unsettledValue = "Value.TCPU";
        }

        CHECK_THROWS_WITH_AS(FormatSensorLine(key.reader, "Value.TCPU", true, ' '),
                             row.message.c_str(), SensorError);
    }
}

TEST_CASE("a value that stops growing within the retries is read") {
    OpenSensorKey key({{"Value.TCPU", RegistryType::String, std::string("40", 3)}});
    key.state->growingValue = "Value.TCPU";
    key.state->growthCount = 3;

    CHECK(FormatSensorLine(key.reader, "Value.TCPU", true, ' ') == "TCPU   11140");
}
