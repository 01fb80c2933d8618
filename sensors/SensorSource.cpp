#include "sensors/SensorSource.h"

#include "unicode/AsciiCase.h"

#include <array>
#include <charconv>
#include <utility>

namespace corvatine {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char lower =
            (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (lower != b[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<SensorSource> ParseSensorSource(std::string_view text) {
    constexpr std::array names{
        std::pair{"auto", SensorSource::Auto},     std::pair{"everest", SensorSource::Everest},
        std::pair{"aida64", SensorSource::Aida64}, std::pair{"hwinfo", SensorSource::Hwinfo},
        std::pair{"lhm", SensorSource::Lhm},       std::pair{"system", SensorSource::System}};
    text = TrimAsciiBlanks(text);
    for (const auto& [name, source] : names) {
        if (SameLetters(text, name)) {
            return source;
        }
    }
    return std::nullopt;
}

std::optional<int> ParseSensorPort(std::string_view text) {
    text = TrimAsciiBlanks(text);
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

SensorSource PickSensorSource(SensorSource wanted, const SourcesPresent& present,
                              std::optional<SensorSource> current) {
    if (wanted != SensorSource::Auto) {
        return wanted;
    }
    if (present.everest) {
        return SensorSource::Everest;
    }
    if (present.aida64) {
        return SensorSource::Aida64;
    }
    if (present.hwinfo) {
        return SensorSource::Hwinfo;
    }
    if (present.lhm) {
        return SensorSource::Lhm;
    }
    if (current && *current != SensorSource::Everest) {
        return *current;
    }
    return SensorSource::System;
}

bool AddsSystemFigures(SensorSource source) { return source != SensorSource::Everest; }

} // namespace corvatine
