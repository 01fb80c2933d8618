#include "output/PanelSearch.h"

#include <windows.h>

#include <setupapi.h>

#include <algorithm>

namespace corvatine::panel {

namespace {

/// The setup class of serial and parallel ports (devguid.h's GUID_DEVCLASS_PORTS).
constexpr GUID kPortsClass{
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string Utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

/// The COM name the port's device key holds, or nothing.
std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? Utf8(name) : std::string();
}

/// The longest device instance id (cfgmgr32.h's MAX_DEVICE_ID_LEN), its end included.
constexpr DWORD kInstanceIdLength = 200;

} // namespace

std::vector<FoundPanel> FindPanels() {
    std::vector<FoundPanel> found;
    const HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return found;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        wchar_t instance[kInstanceIdLength] = {};
        if (!SetupDiGetDeviceInstanceIdW(devices, &device, instance, kInstanceIdLength, nullptr)) {
            continue;
        }
        const std::optional<PanelIdentity> identity = IdentifyWindowsInstanceId(Utf8(instance));
        if (!identity) {
            continue;
        }
        if (std::string port = PortNameOf(devices, device); !port.empty()) {
            found.push_back({std::move(port), *identity});
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    std::ranges::sort(found, {}, &FoundPanel::port);
    return found;
}

std::optional<PanelIdentity> IdentifyPort(const std::string& port) {
    for (const FoundPanel& panel : FindPanels()) {
        if (_stricmp(panel.port.c_str(), port.c_str()) == 0) {
            return panel.identity;
        }
    }
    return std::nullopt;
}

} // namespace corvatine::panel
