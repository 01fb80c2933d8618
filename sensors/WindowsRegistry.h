#pragma once

#include "sensors/Registry.h"

struct HKEY__;

namespace corvatine {

/// The real registry through its wide (UTF-16) calls; names and string data are converted
/// to and from UTF-8 here, so the rest of the program sees UTF-8 and no character is lost
/// to the ANSI code page. A name's lone surrogate is kept as its number (as WTF-8 does), so
/// every name listed reads back.
class WindowsRegistry final : public RegistryBackend {
public:
    WindowsRegistry() = default;
    ~WindowsRegistry() override;
    WindowsRegistry(const WindowsRegistry&) = delete;
    WindowsRegistry& operator=(const WindowsRegistry&) = delete;

    bool OpenKey(const std::string& path, RegistryAccess access) override;
    std::vector<std::string> ValueNames() override;
    ValueQuery QueryValueSize(const std::string& name) override;
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override;
    /// One RegQueryValueExW into a buffer kept between reads; a second only when the value
    /// has outgrown it.
    ValueQuery ReadString(const std::string& name, std::string& data) override;
    void CloseKey() override;

private:
    HKEY__* key_ = nullptr;
    /// The name last asked for, and it in UTF-16 with its terminating zero.
    std::string lastName_;
    std::string wideName_;
    std::string raw_;
};

} // namespace corvatine
