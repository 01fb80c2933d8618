#include "sensors/Registry.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvatine {

ValueQuery RegistryBackend::ReadString(const std::string& name, std::string& data) {
    data.clear();
    const ValueQuery info = QueryValueSize(name);
    if (info.status == RegistryStatus::Failed) {
        // A value whose size cannot be had reads as one that is gone, not as an error.
        return {RegistryStatus::NotFound, info.type, 0};
    }
    if (info.status != RegistryStatus::Ok || info.size == 0) {
        return info;
    }
    data.resize(info.size);
    const ValueQuery read =
        ReadValue(name, std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size()));
    data.resize(read.status == RegistryStatus::Ok ? std::min(read.size, data.size()) : 0);
    if (read.type == RegistryType::String || read.type == RegistryType::ExpandString) {
        data.resize(std::min(data.size(), data.find('\0')));
    }
    return read;
}

RegistryReader::RegistryReader(std::unique_ptr<RegistryBackend> backend)
    : backend_(std::move(backend)) {}

RegistryReader::~RegistryReader() { CloseKey(); }

bool RegistryReader::OpenKeyReadOnly(const std::string& path) {
    CloseKey();
    constexpr std::array accessLevels{RegistryAccess::FullRead, RegistryAccess::QueryAndEnumerate,
                                      RegistryAccess::QueryValues};
    for (const RegistryAccess access : accessLevels) {
        if (backend_->OpenKey(path, access)) {
            keyOpen_ = true;
            return true;
        }
    }
    return false;
}

std::vector<std::string> RegistryReader::ValueNames() {
    if (!keyOpen_) {
        return {};
    }
    return backend_->ValueNames();
}

ValueQuery RegistryReader::QueryValueSize(const std::string& name) {
    if (!keyOpen_) {
        return {};
    }
    return backend_->QueryValueSize(name);
}

ValueQuery RegistryReader::ReadValue(const std::string& name, std::span<std::uint8_t> buffer) {
    if (!keyOpen_) {
        return {};
    }
    return backend_->ReadValue(name, buffer);
}

ValueQuery RegistryReader::ReadString(const std::string& name) {
    data_.clear();
    if (!keyOpen_) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    return backend_->ReadString(name, data_);
}

void RegistryReader::CloseKey() {
    if (keyOpen_) {
        backend_->CloseKey();
        keyOpen_ = false;
    }
}

} // namespace corvatine
