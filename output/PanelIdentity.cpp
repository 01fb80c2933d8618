#include "output/PanelSearch.h"

#include <charconv>

namespace corvatine::panel {

namespace {

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

/// The four hex digits after `label` ("VID_") in `text`, when they are there.
std::optional<std::uint16_t> HexAfter(std::string_view text, std::string_view label) {
    const std::size_t at = text.find(label);
    if (at == std::string_view::npos || text.size() < at + label.size() + 4) {
        return std::nullopt;
    }
    const char* begin = text.data() + at + label.size();
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(begin, begin + 4, value, 16);
    if (error != std::errc() || end != begin + 4) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<PanelIdentity> IdentifyUsbDevice(std::string_view serialNumber,
                                               std::uint16_t vendorId, std::uint16_t productId) {
    if (serialNumber == kProtocolASerialNumber) {
        return PanelIdentity{Protocol::A};
    }
    if (serialNumber == kProtocolBSerialNumber) {
        return PanelIdentity{Protocol::B};
    }
    if (vendorId == kPanelVendorId && productId == kPanelProductId) {
        return PanelIdentity{};
    }
    return std::nullopt;
}

std::optional<PanelIdentity> IdentifyWindowsInstanceId(std::string_view instanceId) {
    const std::string upper = Upper(instanceId);
    if (!upper.starts_with("USB\\")) {
        return std::nullopt;
    }
    const std::size_t lastSeparator = instanceId.rfind('\\');
    const std::size_t firstSeparator = instanceId.find('\\');
    if (lastSeparator == firstSeparator) {
        return std::nullopt;
    }
    const std::string_view ids = std::string_view(upper).substr(0, lastSeparator);
    const std::optional<std::uint16_t> vendor = HexAfter(ids, "VID_");
    const std::optional<std::uint16_t> product = HexAfter(ids, "PID_");
    // Serial numbers keep their case in the instance id.
    return IdentifyUsbDevice(instanceId.substr(lastSeparator + 1), vendor.value_or(0),
                             product.value_or(0));
}

} // namespace corvatine::panel
