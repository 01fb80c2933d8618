#include "output/ScreenOutputs.h"

#include "settings/ProfileFile.h"

#include <charconv>
#include <iostream>
#include <system_error>

namespace corvatine {

namespace {

constexpr const char* kSection = "OUTPUT";

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Key(const std::filesystem::path& file, const char* key) {
    return Lower(ReadProfileString(file, kSection, key, ""));
}

bool IsComPortName(std::string name) {
    name = Lower(std::move(name));
    if (name.starts_with("\\\\.\\")) {
        name.erase(0, 4);
    }
    return name.size() > 3 && name.starts_with("com") &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

} // namespace

panel::PanelSettings ReadPanelSettings(const std::filesystem::path& settingsFile,
                                       const std::string& device) {
    using panel::AtExit;
    using panel::Orientation;
    using panel::Protocol;
    panel::PanelSettings settings;
    settings.device = device;
    if (const std::string kind = Key(settingsFile, "panel"); kind == "a") {
        settings.protocol = Protocol::A;
    } else if (kind == "b") {
        settings.protocol = Protocol::B;
    }
    const std::string orientation = Key(settingsFile, "orientation");
    if (orientation == "portrait") {
        settings.orientation = Orientation::Portrait;
    } else if (orientation == "reverse-landscape") {
        settings.orientation = Orientation::ReverseLandscape;
    } else if (orientation == "reverse-portrait") {
        settings.orientation = Orientation::ReversePortrait;
    }
    const std::string brightness = Key(settingsFile, "brightness");
    int level = 0;
    const auto [end, error] =
        std::from_chars(brightness.data(), brightness.data() + brightness.size(), level);
    if (error == std::errc() && end == brightness.data() + brightness.size() && level >= 0 &&
        level <= 100) {
        settings.brightness = level;
    }
    if (const std::string atExit = Key(settingsFile, "at-exit"); atExit == "black") {
        settings.atExit = AtExit::Black;
    } else if (atExit == "keep") {
        settings.atExit = AtExit::Keep;
    }
    return settings;
}

bool NamesSerialPort(const std::string& device) {
    if (IsComPortName(device)) {
        return true;
    }
    std::error_code failed;
    const std::filesystem::path given = std::filesystem::absolute(device, failed);
    if (failed) {
        return false;
    }
    if (given.parent_path().parent_path() == "/dev/serial") {
        return true;
    }
    const std::filesystem::path target = std::filesystem::weakly_canonical(given, failed);
    const std::filesystem::path path = failed ? given : target;
    return path.parent_path() == "/dev/pts" ||
           (path.parent_path() == "/dev" && path.filename().string().starts_with("tty"));
}

std::unique_ptr<FrameOutput> OpenScreenOutput(const std::string& device,
                                              const std::filesystem::path& settingsFile) {
    if (device.empty()) {
        return nullptr;
    }
    if (Lower(device) == kDefaultOutputDevice) {
        return std::make_unique<panel::PanelOutput>(
            ReadPanelSettings(settingsFile, kDefaultOutputDevice), panel::FindPanels,
            panel::IdentifyPort, panel::OpenSerialPort, panel::PanelTiming{}, &std::cerr);
    }
    if (NamesSerialPort(device) || !Key(settingsFile, "panel").empty()) {
        panel::PanelSettings settings = ReadPanelSettings(settingsFile, device);
        if (!IsComPortName(device)) {
            // Fixed now: the picture dialog may change the current directory later. A link is
            // kept as a link, so that /dev/serial/by-id names the panel after a replug.
            std::error_code failed;
            const std::filesystem::path absolute = std::filesystem::absolute(device, failed);
            if (!failed) {
                settings.device = absolute.string();
            }
        }
        return std::make_unique<panel::PanelOutput>(std::move(settings), panel::FindPanels,
                                                    panel::IdentifyPort, panel::OpenSerialPort,
                                                    panel::PanelTiming{}, &std::cerr);
    }
    return OpenFrameOutput(device);
}

} // namespace corvatine
