#pragma once

#include "sensors/Registry.h"

#include <algorithm>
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
    /// A value another program keeps lengthening: each size query is followed by a longer write.
    std::string growingValue;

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
        const ValueQuery query{RegistryStatus::Ok, value->type, value->data.size()};
        if (name == state_->growingValue) {
            value->data.insert(0, "1");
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

    void CloseKey() override {
        state_->keyOpen = false;
        ++state_->closeCount;
    }

private:
    std::shared_ptr<FakeRegistryState> state_;
};

} // namespace corvatine::testing
