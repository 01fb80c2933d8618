// The readings of other sensor programs: numbers in any locale's form, HWiNFO's gadget
// values, LibreHardwareMonitor's JSON tree and the plain HTTP that carries it.

#include "sensors/ForeignReadings.h"
#include "sensors/HttpReply.h"
#include "sensors/JsonTree.h"
#include "sensors/SensorKeyTable.h"

#include <doctest/doctest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace corvatine;

namespace {

using Values = std::map<std::string, std::string>;

std::vector<SourceReading> Hwinfo(const Values& values) {
    return NameForeignReadings(HwinfoReadings([&](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }));
}

std::map<std::string, std::string> IdByLabel(const std::vector<SourceReading>& readings) {
    std::map<std::string, std::string> ids;
    for (const SourceReading& reading : readings) {
        ids[reading.label] = reading.id;
    }
    return ids;
}

std::string Sensor(std::string_view id, std::string_view text, std::string_view type,
                   std::string_view value) {
    return std::string(R"({"id":9,"Text":")") + std::string(text) + R"(","Min":"","Value":")" +
           std::string(value) + R"(","Max":"","SensorId":")" + std::string(id) + R"(","Type":")" +
           std::string(type) + R"(","ImageURL":"","Children":[]})";
}

/// LibreHardwareMonitor's tree: the root, the machine, the hardware, its type groups.
std::string LhmTree(std::string_view cpuTemperature, std::string_view fan) {
    return R"({"id":0,"Text":"Sensor","Min":"Min","Value":"Value","Max":"Max","ImageURL":"","Children":[)"
           R"({"id":1,"Text":"DESKTOP","Children":[)"
           R"({"id":2,"Text":"AMD Ryzen 7 5800X","ImageURL":"images_icon/cpu.png","Children":[)"
           R"({"id":3,"Text":"Temperatures","Children":[)" +
           Sensor("/amdcpu/0/temperature/2", "Core (Tctl/Tdie)", "Temperature", cpuTemperature) +
           "]},{\"id\":4,\"Text\":\"Load\",\"Children\":[" +
           Sensor("/amdcpu/0/load/0", "CPU Total", "Load", "12,5 %") +
           "]}]},{\"id\":5,\"Text\":\"Nuvoton NCT6798D\",\"Children\":[{\"id\":6,\"Text\":\"Fans\","
           "\"Children\":[" +
           Sensor("/lpc/nct6798d/0/fan/1", "Fan #2", "Fan", fan) + "]}]}]}]}";
}

} // namespace

TEST_CASE("numbers are read in any locale's form") {
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
        {"45.3 °C", 45.3},     {"45,3 °C", 45.3},
        {"-4,5", -4.5},        {"1.234,5 RPM", 1234.5},
        {"1,234.5", 1234.5},   {"1.234.567", 1234567},
        {"1 875 RPM", 1875},   {"1\u00A0875", 1875},
        {"  12 %", 12},        {"1.264 V", 1.264},
        {"N/A", std::nullopt}, {"", std::nullopt},
        {"°C", std::nullopt},  {"+7", 7},
    };
    for (const auto& [text, expected] : cases) {
        const auto& textShown = text;
        CAPTURE(textShown);
        const std::optional<double> number = ParseLocaleNumber(text);
        REQUIRE(number.has_value() == expected.has_value());
        if (expected) {
            CHECK(*number == doctest::Approx(*expected));
        }
    }
    CHECK(UnitAfterNumber("45,3 °C") == "°C");
    CHECK(UnitAfterNumber("1875 RPM") == "RPM");
    CHECK(UnitAfterNumber("12%") == "%");
}

TEST_CASE("HWiNFO's values keep their identifiers when its indices shift") {
    const Values first{
        {"Sensor0", "CPU [#0]: AMD Ryzen 7 5800X"},
        {"Label0", "CPU (Tctl/Tdie)"},
        {"Value0", "45.3 °C"},
        {"ValueRaw0", "45.3"},
        {"Sensor1", "Nuvoton NCT6798D"},
        {"Label1", "CPU"},
        {"Value1", "1,875 RPM"},
        {"ValueRaw1", "1875"},
        {"Sensor2", "Nuvoton NCT6798D"},
        {"Label2", "System 1"},
        {"Value2", "37 °C"},
        {"ValueRaw2", "37"},
        {"Sensor3", "CPU [#0]: AMD Ryzen 7 5800X"},
        {"Label3", "Total CPU Usage"},
        {"Value3", "12,5 %"},
        {"ValueRaw3", "12,5"},
    };
    const std::vector<SourceReading> readings = Hwinfo(first);
    REQUIRE(readings.size() == 4);
    CHECK(readings[0] == SourceReading{"TCPU", "CPU (Tctl/Tdie)", "45°C"});
    CHECK(readings[1] == SourceReading{"FCPU", "CPU", "1875"});
    CHECK(readings[2].id.starts_with('T'));
    CHECK(readings[2].id.size() == 6);
    CHECK(readings[2].text == "37°C");
    CHECK(readings[3].id.starts_with('U'));
    CHECK(readings[3].text == "13%");

    // The user ticks another reading in HWiNFO: it comes first, the others move down.
    Values second;
    second["Sensor0"] = "GPU [#0]: AMD Radeon RX 6800";
    second["Label0"] = "GPU Temperature";
    second["Value0"] = "51 °C";
    for (int i = 0; i < 4; ++i) {
        for (const char* field : {"Sensor", "Label", "Value", "ValueRaw"}) {
            const auto found = first.find(field + std::to_string(i));
            if (found != first.end()) {
                second[field + std::to_string(i + 1)] = found->second;
            }
        }
    }
    const std::vector<SourceReading> shifted = Hwinfo(second);
    REQUIRE(shifted.size() == 5);
    CHECK(shifted[0].id == "TGPU");
    CHECK(shifted[0].text == "51°C");
    std::map<std::string, std::string> before = IdByLabel(readings);
    std::map<std::string, std::string> after = IdByLabel(shifted);
    for (const auto& [label, id] : before) {
        const auto& labelShown = label;
        CAPTURE(labelShown);
        CHECK(after[label] == id);
    }
}

TEST_CASE("HWiNFO's formatted value serves when it gives no raw one") {
    const std::vector<SourceReading> readings = Hwinfo({{"Sensor0", "Board"},
                                                        {"Label0", "+12V"},
                                                        {"Value0", "12,096 V"},
                                                        {"Sensor1", "Board"},
                                                        {"Label1", "Broken"},
                                                        {"Value1", "n/a"}});
    REQUIRE(readings.size() == 2);
    CHECK(readings[0].text == "12.1V");
    CHECK(readings[1].text == "N/A");
}

TEST_CASE("LibreHardwareMonitor's tree gives its sensors by SensorId") {
    const auto tree = LhmReadings(LhmTree("45,3 °C", "1875 RPM"));
    REQUIRE(tree.has_value());
    REQUIRE(tree->size() == 3);
    CHECK((*tree)[0].identity == "/amdcpu/0/temperature/2");
    CHECK((*tree)[0].group == "AMD Ryzen 7 5800X");
    CHECK((*tree)[0].value == doctest::Approx(45.3));
    const std::vector<SourceReading> named = NameForeignReadings(*tree);
    CHECK(named[0] == SourceReading{"TCPU", "Core (Tctl/Tdie)", "45°C"});
    CHECK(named[1].text == "13%");
    CHECK(named[2].id.starts_with('F'));
    CHECK(named[2].text == "1875");
    // Another reading of the fan keeps its identifier.
    const auto later = LhmReadings(LhmTree("47.0 °C", "0 RPM"));
    REQUIRE(later.has_value());
    CHECK(NameForeignReadings(*later)[2].id == named[2].id);

    const std::vector<SourceReading> shown = DefaultReadings(named);
    REQUIRE(shown.size() == 2);
    CHECK(shown[0].id == "TCPU");
    CHECK(shown[1].id == named[2].id);
}

TEST_CASE("a reply that is no sensor tree gives nothing") {
    for (const std::string& text : std::vector<std::string>{
             "", "{", "[]", "{\"Text\":\"x\"}", "{\"Children\":[1,}",
             std::string(100, '[') + std::string(100, ']'), "nul", "{\"a\":\"\\ud800\"} x"}) {
        CAPTURE(text);
        CHECK_FALSE(LhmReadings(text).has_value());
    }
}

TEST_CASE("JSON strings and numbers are read as written") {
    const auto value = ParseJson(R"( {"a":"x\"\u00e9\ud83d\ude00\/","b":-1.5e3,"c":[true,null]} )");
    REQUIRE(value.has_value());
    CHECK(value->Text("a") == "x\"é😀/");
    CHECK(value->Text("b") == "-1.5e3");
    REQUIRE(value->Member("c") != nullptr);
    CHECK(value->Member("c")->items.size() == 2);
    CHECK_FALSE(ParseJson("{\"a\":01x}").has_value());
    CHECK_FALSE(ParseJson("\"tab\there\"").has_value());
    CHECK(ParseJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
    CHECK_FALSE(
        ParseJson(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']')));
}

TEST_CASE("only a whole reply of status 200 gives its body") {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", "{}"},
        {"HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}trailing", "{}"},
        {"HTTP/1.0 200 OK\r\n\r\n{\"a\":1}", "{\"a\":1}"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n3\r\n{\"a\r\n4;x\r\n\":1}\r\n0\r\n\r\n",
         "{\"a\":1}"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nshort", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}", std::nullopt},
        {"HTTP/1.1 302 Found\r\nLocation: http://example.com/\r\n\r\n", std::nullopt},
        {"HTTP/1.1 2000 OK\r\n\r\n{}", std::nullopt},
        {"HTTP/1.1 404 Not Found\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2", std::nullopt},
        {"SSH-2.0-OpenSSH\r\n\r\n", std::nullopt},
    };
    for (const auto& [reply, body] : cases) {
        const auto& replyShown = reply;
        CAPTURE(replyShown);
        CHECK(HttpReplyBody(reply) == body);
    }
    CHECK(HttpGetRequest(8085, "/data.json") ==
          "GET /data.json HTTP/1.1\r\nHost: 127.0.0.1:8085\r\nAccept: application/json\r\n"
          "Connection: close\r\n\r\n");
}

TEST_CASE("the table lays readings out as the sensor key and keeps them when they go") {
    SensorKeyTable table;
    table.Set({{"TCPU", "CPU", "45°C"}, {"FCPU", "CPU fan", "1875"}});
    CHECK(table.Names() ==
          std::vector<std::string>{"Label.TCPU", "Value.TCPU", "Label.FCPU", "Value.FCPU"});
    CHECK(table.Find("value.tcpu") == "45°C");
    CHECK(table.Find("Label.FCPU") == "CPU fan");
    CHECK_FALSE(table.Find("Value.TGPU"));
    table.MarkGone();
    CHECK(table.Names().size() == 4);
    CHECK(table.Find("Value.TCPU") == "N/A");
    CHECK(table.Find("Label.TCPU") == "CPU");

    const std::vector<SourceReading> all{{"TCPU", "CPU", "45°C"}, {"FCPU", "Fan", "1875"}};
    const auto chosen = ChosenReadings(all, std::vector<std::string>{"FCPU", "TGPU", "tcpu"});
    REQUIRE(chosen.size() == 2);
    CHECK(chosen[0].id == "FCPU");
    CHECK(chosen[1].id == "TCPU");
}
