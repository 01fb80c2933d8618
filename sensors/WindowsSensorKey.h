#pragma once

#include "sensors/Registry.h"
#include "sensors/SensorKeyTable.h"
#include "sensors/SensorSource.h"
#include "sensors/SystemFigures.h"
#include "sensors/WindowsRegistry.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvatine {

/// The [SENSORS] choices of the Windows program.
struct WindowsSourceSettings {
    SensorSource source = SensorSource::Auto;
    /// LibreHardwareMonitor's web server's port on 127.0.0.1.
    int port = kDefaultLhmPort;
    /// The identifiers to show of a source Corvatine names itself (HWiNFO, the JSON
    /// server, the system's figures); nothing: HWiNFO's all, the server's default few.
    std::optional<std::vector<std::string>> shown;
};

/// The [SENSORS] source, port and show values; one that is empty or not understood keeps
/// its default.
WindowsSourceSettings ReadWindowsSourceSettings(const std::string& sourceText,
                                                const std::string& portText,
                                                const std::string& showText);

class LocalJsonServer;

/// The sensor key of the Windows program, from whichever source runs: EVEREST's key read
/// exactly as it is, else AIDA64's key of the same layout, else HWiNFO's gadget values,
/// else LibreHardwareMonitor's web server, each with the system's own figures added; or
/// the system's figures alone. Opening the key again picks again, so a source that
/// appears later is taken up; one that goes away reads N/A.
class WindowsSensorKey final : public RegistryBackend {
public:
    explicit WindowsSensorKey(WindowsSourceSettings settings);
    ~WindowsSensorKey() override;
    WindowsSensorKey(const WindowsSensorKey&) = delete;
    WindowsSensorKey& operator=(const WindowsSensorKey&) = delete;

    /// Only the sensor key opens.
    bool OpenKey(const std::string& path, RegistryAccess access) override;
    std::vector<std::string> ValueNames() override;
    ValueQuery QueryValueSize(const std::string& name) override;
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override;
    ValueQuery ReadString(const std::string& name, std::string& data) override;
    bool ListingMayChange() const override;
    void CloseKey() override;

    /// The source read since the key was last opened.
    std::optional<SensorSource> Source() const { return source_; }
    /// Waits at most `deadline` for the JSON server's first answer, for a listing taken
    /// once.
    void WaitForServer(std::chrono::milliseconds deadline);

private:
    enum class Figure { Time, CpuUse, MemoryUse };

    bool OpenRegistry(WindowsRegistry& registry, const char* path);
    /// Reads the table source again when a second has passed since.
    void RefreshTable();
    std::optional<Figure> FigureNamed(std::string_view name) const;
    void FigureText(Figure figure, std::string& text);

    WindowsSourceSettings settings_;
    std::optional<SensorSource> source_;
    /// EVEREST's key was read from the first opening on.
    bool everestFromStart_ = false;
    bool open_ = false;
    WindowsRegistry registry_;
    SensorKeyTable table_;
    std::vector<std::string> names_;
    /// The system's figures listed, by name ("Value.SCPUUTI").
    std::vector<std::pair<std::string, Figure>> figures_;
    std::chrono::steady_clock::time_point tableReadAt_{};
    std::unique_ptr<LocalJsonServer> server_;
    std::optional<CpuTimes> lastCpuTimes_;
    std::string lastCpuUse_;
    std::string scratch_;
};

} // namespace corvatine
