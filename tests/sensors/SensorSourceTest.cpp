#include "FakeRegistry.h"
#include "sensors/SensorFeed.h"

#include <doctest/doctest.h>

using namespace corvatine;
using corvatine::testing::FakeRegistry;
using corvatine::testing::FakeRegistryState;

namespace {

const std::string kEverestKey = "Software\\Lavalys\\EVEREST\\SensorValues";

struct AccessCase {
    std::string description;
    std::vector<RegistryAccess> granted;
    std::vector<RegistryAccess> tried;
    bool opened;
};

} // namespace

TEST_CASE("the sensor key opens with the widest access granted") {
    const auto full = RegistryAccess::FullRead;
    const auto enumerate = RegistryAccess::QueryAndEnumerate;
    const auto query = RegistryAccess::QueryValues;
    const AccessCase cases[] = {
        {"full read access", {full, enumerate, query}, {full}, true},
        {"query and enumerate", {enumerate, query}, {full, enumerate}, true},
        {"query values only", {query}, {full, enumerate, query}, true},
        {"no access", {}, {full, enumerate, query}, false},
    };
    for (const AccessCase& row : cases) {
        CAPTURE(row.description);
        auto state = std::make_shared<FakeRegistryState>();
        state->grantedAccess = {row.granted.begin(), row.granted.end()};
        state->values = {{"Value.TCPU", RegistryType::String, std::string("40", 3)}};
        RegistryReader key(std::make_unique<FakeRegistry>(state));
        std::vector<std::string> names;

        OpenSensorSource(key, names);

        std::vector<RegistryAccess> triedAccess;
        for (const auto& [path, access] : state->openAttempts) {
            CHECK(path == kEverestKey);
            triedAccess.push_back(access);
        }
        CHECK(triedAccess == row.tried);
        CHECK(key.IsKeyOpen() == row.opened);
        CHECK(names ==
              (row.opened ? std::vector<std::string>{"Value.TCPU"} : std::vector<std::string>{}));
    }
}

TEST_CASE("names are listed in the registry's order") {
    auto state = std::make_shared<FakeRegistryState>();
    state->values = {{"Value.TCPU", RegistryType::String, "40"},
                     {"", RegistryType::String, "default"},
                     {"Label.TCPU", RegistryType::String, "CPU"},
                     {"Value.FCPU", RegistryType::Dword, "1234"}};
    RegistryReader key(std::make_unique<FakeRegistry>(state));
    std::vector<std::string> names{"stale"};

    OpenSensorSource(key, names);

    CHECK(names == std::vector<std::string>{"Value.TCPU", "", "Label.TCPU", "Value.FCPU"});
}

TEST_CASE("a missing key empties the names") {
    auto state = std::make_shared<FakeRegistryState>();
    state->keyPath = "Software\\Lavalys\\EVEREST";
    state->values = {{"Value.TCPU", RegistryType::String, std::string("40", 3)}};
    RegistryReader key(std::make_unique<FakeRegistry>(state));
    std::vector<std::string> names{"stale"};

    OpenSensorSource(key, names);

    CHECK(names.empty());
    // Without a key nothing reaches the registry, so the value reads as empty.
    CHECK(FormatSensorLine(key, "Value.TCPU", true, ' ') == "TCPU        ");
    CHECK(state->backendQueries == 0);
}

TEST_CASE("the reader closes its key") {
    auto state = std::make_shared<FakeRegistryState>();
    {
        RegistryReader key(std::make_unique<FakeRegistry>(state));
        REQUIRE(key.OpenKeyReadOnly(kEverestKey));
        REQUIRE(key.OpenKeyReadOnly(kEverestKey));
        CHECK(state->closeCount == 1);
        CHECK(state->keyOpen);
    }
    CHECK(state->closeCount == 2);
    CHECK(!state->keyOpen);
}
