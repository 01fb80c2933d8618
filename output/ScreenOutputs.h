#pragma once

#include "output/FrameOutput.h"
#include "output/PanelOutput.h"

#include <filesystem>
#include <memory>
#include <string>

// Which output the [OUTPUT] section of settings.ini asks for.
namespace corvatine {

/// `device` when settings.ini has none: a panel found by its USB identity.
inline constexpr const char* kDefaultOutputDevice = panel::kAutomaticDevice;

/// The panel keys of [OUTPUT] in `settingsFile` (panel, orientation, brightness, at-exit),
/// for `device`. A value the key does not know keeps that key's default.
panel::PanelSettings ReadPanelSettings(const std::filesystem::path& settingsFile,
                                       const std::string& device);

/// Whether `device` names a serial port: COMn, or a terminal device (ttyACM0, ttyUSB0, a
/// pseudo-terminal under /dev/pts, a link under /dev/serial), a link at the name followed.
bool NamesSerialPort(const std::string& device);

/// The output for `device` (from [OUTPUT], kDefaultOutputDevice without one): none for an
/// empty name; a panel for kDefaultOutputDevice, a serial port, or any name when `panel=` is
/// set; otherwise a framebuffer or a frame file, as OpenFrameOutput decides.
std::unique_ptr<FrameOutput> OpenScreenOutput(const std::string& device,
                                              const std::filesystem::path& settingsFile);

} // namespace corvatine
