#include "sensors/Registry.h"

#include <array>
#include <utility>

namespace corvatine {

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

void RegistryReader::CloseKey() {
    if (keyOpen_) {
        backend_->CloseKey();
        keyOpen_ = false;
    }
}

} // namespace corvatine
