#include "sensors/WindowsRegistry.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "unicode/Utf8.h"

namespace corvatine {

namespace {

// Names keep a lone surrogate as its number (WTF-8), so that a name listed reads back: the
// registry allows any UTF-16 units in a name. String data is only shown, and a lone
// surrogate in it becomes U+FFFD.
std::wstring Wide(std::string_view utf8) {
    const std::string units = Utf8ToUtf16Le(utf8);
    std::wstring wide(units.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), units.data(), wide.size() * sizeof(wchar_t));
    return wide;
}

std::string NameInUtf8(std::wstring_view wide) {
    return Utf16LeToUtf8(
        std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)),
        Surrogates::Kept);
}

REGSAM AccessMask(RegistryAccess access) {
    switch (access) {
    case RegistryAccess::FullRead:
        return KEY_READ;
    case RegistryAccess::QueryAndEnumerate:
        return STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
    case RegistryAccess::QueryValues:
        return KEY_QUERY_VALUE;
    }
    return KEY_QUERY_VALUE;
}

RegistryStatus StatusOf(LSTATUS status) {
    switch (status) {
    case ERROR_SUCCESS:
        return RegistryStatus::Ok;
    case ERROR_FILE_NOT_FOUND:
        return RegistryStatus::NotFound;
    case ERROR_MORE_DATA:
        return RegistryStatus::MoreData;
    default:
        return RegistryStatus::Failed;
    }
}

struct FetchedValue {
    RegistryStatus status = RegistryStatus::Failed;
    RegistryType type = RegistryType::None;
    std::string data;
};

/// The whole data of a value, string types converted from UTF-16 to UTF-8. Its size in
/// UTF-8 is only known once the data is converted, so both the size query and the read
/// fetch it whole. MoreData when the value grew between the two calls.
FetchedValue FetchValue(HKEY key, const std::string& name) {
    const std::wstring wideName = Wide(name);
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
    std::string raw(size, '\0');
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(raw.data()), &size);
    }
    FetchedValue value{StatusOf(status), static_cast<RegistryType>(type), {}};
    if (value.status != RegistryStatus::Ok) {
        return value;
    }
    raw.resize(size);
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        value.data = Utf16LeToUtf8(raw, Surrogates::Rejected);
    } else {
        value.data = std::move(raw);
    }
    return value;
}

} // namespace

WindowsRegistry::~WindowsRegistry() { CloseKey(); }

bool WindowsRegistry::OpenKey(const std::string& path, RegistryAccess access) {
    CloseKey();
    HKEY key = nullptr;
    const LSTATUS status =
        RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, AccessMask(access), &key);
    if (status != ERROR_SUCCESS) {
        return false;
    }
    key_ = key;
    return true;
}

std::vector<std::string> WindowsRegistry::ValueNames() {
    std::vector<std::string> names;
    if (key_ == nullptr) {
        return names;
    }
    DWORD valueCount = 0;
    if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return names;
    }
    // Room for the longest value name the registry allows, plus the terminating zero.
    constexpr DWORD kMaxValueNameLength = 16383;
    std::wstring nameBuffer(kMaxValueNameLength + 1, L'\0');
    for (DWORD index = 0; index < valueCount; ++index) {
        DWORD nameLength = static_cast<DWORD>(nameBuffer.size());
        const LSTATUS status = RegEnumValueW(key_, index, nameBuffer.data(), &nameLength, nullptr,
                                             nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status == ERROR_SUCCESS) {
            names.push_back(NameInUtf8(std::wstring_view(nameBuffer.data(), nameLength)));
        }
    }
    return names;
}

ValueQuery WindowsRegistry::QueryValueSize(const std::string& name) {
    if (key_ == nullptr) {
        return {};
    }
    const FetchedValue value = FetchValue(key_, name);
    return {value.status, value.type, value.data.size()};
}

ValueQuery WindowsRegistry::ReadValue(const std::string& name, std::span<std::uint8_t> buffer) {
    if (key_ == nullptr) {
        return {};
    }
    const FetchedValue value = FetchValue(key_, name);
    if (value.status != RegistryStatus::Ok) {
        return {value.status, value.type, 0};
    }
    if (value.data.size() > buffer.size()) {
        return {RegistryStatus::MoreData, value.type, value.data.size()};
    }
    std::ranges::copy(value.data, reinterpret_cast<char*>(buffer.data()));
    return {RegistryStatus::Ok, value.type, value.data.size()};
}

ValueQuery WindowsRegistry::ReadString(const std::string& name, std::string& data) {
    data.clear();
    if (key_ == nullptr) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    if (name != lastName_ || wideName_.empty()) {
        lastName_ = name;
        Utf8ToUtf16LeInto(name, wideName_);
        wideName_.append(2, '\0');
    }
    // Room for a typical reading, so that the first read of each already fits.
    constexpr std::size_t kInitialRoom = 256;
    if (raw_.size() < kInitialRoom) {
        raw_.resize(kInitialRoom);
    }
    const auto* wideName = reinterpret_cast<const wchar_t*>(wideName_.data());
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(raw_.size());
    LSTATUS status = RegQueryValueExW(key_, wideName, nullptr, &type,
                                      reinterpret_cast<BYTE*>(raw_.data()), &size);
    if (status == ERROR_MORE_DATA) {
        raw_.resize(size);
        status = RegQueryValueExW(key_, wideName, nullptr, &type,
                                  reinterpret_cast<BYTE*>(raw_.data()), &size);
    }
    const RegistryStatus result = StatusOf(status);
    if (result == RegistryStatus::MoreData) {
        return {result, static_cast<RegistryType>(type), size};
    }
    if (result != RegistryStatus::Ok) {
        // As with a size query that fails: the value reads as gone.
        return {RegistryStatus::NotFound, static_cast<RegistryType>(type), 0};
    }
    const std::string_view raw(raw_.data(), size);
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        Utf16LeToUtf8Into(raw, Surrogates::Rejected, data);
        data.resize(std::min(data.size(), data.find('\0')));
    } else {
        data.assign(raw);
    }
    return {RegistryStatus::Ok, static_cast<RegistryType>(type), size};
}

void WindowsRegistry::CloseKey() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

} // namespace corvatine
