#pragma once

#include "sensors/Registry.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvatine::testing {

struct FakeValue {
    std::string name;
    RegistryType type = RegistryType::String;
    std::string data;
};

/// What the fake registry holds and what was asked of it; shared with the test, which keeps
/// a handle after the backend has gone into a RegistryReader.
struct FakeRegistryState {
    /// The one key that exists.
    std::string keyPath = "Software\\Lavalys\\EVEREST\\SensorValues";
    std::set<RegistryAccess> grantedAccess{
        RegistryAccess::FullRead, RegistryAccess::QueryAndEnumerate, RegistryAccess::QueryValues};
    std::vector<FakeValue> values;
    /// A value another program keeps lengthening: each size query is followed by a longer write,
    /// for as many size queries as growthCount allows.
    std::string growingValue;
    int growthCount = std::numeric_limits<int>::max();
    /// A value whose size the backend never gets to agree with its data, as a backend that
    /// fetches the data to size it reports while the value keeps changing.
    std::string unsettledValue;
    /// Values whose readings have their hardware's alarm set.
    std::set<std::string> alarmed;

    std::vector<std::pair<std::string, RegistryAccess>> openAttempts;
    bool keyOpen = false;
    int closeCount = 0;
    int backendQueries = 0;

    FakeValue* Find(const std::string& name) {
        const auto found = std::ranges::find(values, name, &FakeValue::name);
        return found == values.end() ? nullptr : &*found;
    }
};

class FakeRegistry final : public RegistryBackend {
public:
    explicit FakeRegistry(std::shared_ptr<FakeRegistryState> state) : state_(std::move(state)) {}

    bool OpenKey(const std::string& path, RegistryAccess access) override {
        state_->openAttempts.emplace_back(path, access);
        state_->keyOpen = path == state_->keyPath && state_->grantedAccess.contains(access);
        return state_->keyOpen;
    }

    std::vector<std::string> ValueNames() override {
        std::vector<std::string> names;
        for (const FakeValue& value : state_->values) {
            names.push_back(value.name);
        }
        return names;
    }

    ValueQuery QueryValueSize(const std::string& name) override {
        ++state_->backendQueries;
        FakeValue* value = state_->Find(name);
        if (value == nullptr) {
            return {RegistryStatus::NotFound, RegistryType::None, 0};
        }
        if (name == state_->unsettledValue) {
            return {RegistryStatus::MoreData, value->type, value->data.size()};
        }
        const ValueQuery query{RegistryStatus::Ok, value->type, value->data.size()};
        if (name == state_->growingValue && state_->growthCount > 0) {
            --state_->growthCount;
            value->data = "1" + value->data;
        }
        return query;
    }

    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override {
        ++state_->backendQueries;
        const FakeValue* value = state_->Find(name);
        if (value == nullptr) {
            return {RegistryStatus::NotFound, RegistryType::None, 0};
        }
        if (value->data.size() > buffer.size()) {
            return {RegistryStatus::MoreData, value->type, value->data.size()};
        }
        std::ranges::copy(value->data, buffer.begin());
        return {RegistryStatus::Ok, value->type, value->data.size()};
    }

    bool Alarmed(const std::string& name) override { return state_->alarmed.contains(name); }

    void CloseKey() override {
        state_->keyOpen = false;
        ++state_->closeCount;
    }

private:
    std::shared_ptr<FakeRegistryState> state_;
};

/// String data as the registry stores it, with its terminating zero.
inline std::string Sz(const std::string& text) { return text + '\0'; }

/// The sensor key holding `values`, its backend inside a reader, its state kept for the test.
struct FakeSensorKey {
    explicit FakeSensorKey(std::vector<FakeValue> values)
        : state(std::make_shared<FakeRegistryState>()),
          reader(std::make_unique<FakeRegistry>(state)) {
        state->values = std::move(values);
    }
    std::shared_ptr<FakeRegistryState> state;
    RegistryReader reader;
};

} // namespace corvatine::testing
