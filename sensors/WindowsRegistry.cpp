#include "sensors/WindowsRegistry.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace corvatine {

namespace {

std::wstring Utf8ToWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int textLength = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), textLength, nullptr, 0);
    if (wideLength <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), textLength, wide.data(), wideLength);
    return wide;
}

std::string WideToUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int textLength = static_cast<int>(text.size());
    const int narrowLength =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), textLength, nullptr, 0, nullptr, nullptr);
    if (narrowLength <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), textLength, narrow.data(), narrowLength, nullptr,
                        nullptr);
    return narrow;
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
    const std::wstring wideName = Utf8ToWide(name);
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
        std::wstring wide(raw.size() / sizeof(wchar_t), L'\0');
        std::memcpy(wide.data(), raw.data(), wide.size() * sizeof(wchar_t));
        value.data = WideToUtf8(wide);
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
        RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path).c_str(), 0, AccessMask(access), &key);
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
            names.push_back(WideToUtf8(std::wstring_view(nameBuffer.data(), nameLength)));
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

void WindowsRegistry::CloseKey() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

} // namespace corvatine
