#pragma once

#include "output/FrameOutput.h"
#include "output/PanelCanvas.h"
#include "output/PanelProtocol.h"
#include "output/PanelSearch.h"
#include "output/SerialPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace corvatine::panel {

/// The device's name for a panel found by its USB identity.
inline constexpr const char* kAutomaticDevice = "auto";

/// The user's choices for a panel, from settings.ini's [OUTPUT] section.
struct PanelSettings {
    /// kAutomaticDevice, or a port: /dev/ttyACM0, COM3.
    std::string device = kAutomaticDevice;
    /// The protocol when the user says it; otherwise the identity or the hello tells.
    std::optional<Protocol> protocol;
    Orientation orientation = Orientation::Landscape;
    /// 0..100, 100 the brightest.
    int brightness = 100;
    AtExit atExit = AtExit::Off;
};

/// How long the output waits for what.
struct PanelTiming {
    /// Between looks for a panel that is not there (a directory read, or one stat).
    std::chrono::milliseconds lookEvery{2000};
    /// A write that waits longer has failed.
    std::chrono::milliseconds writeLimit{1000};
    /// For the answer to a hello.
    std::chrono::milliseconds helloWait{500};
    /// For what the program's end sends, a dead link included.
    std::chrono::milliseconds closeLimit{400};
    /// While the screen stands still, between the brightness commands that find out
    /// whether the panel is still there (a frame that never changes is never written).
    std::chrono::milliseconds checkEvery{2000};
};

/// Frames on one of the USB serial panels. A slow or stalled link never holds up the caller:
/// while the link is idle, send() writes what changed itself, as much as the link takes
/// without waiting; the rest, and every frame that comes while the link is busy, goes out on
/// a thread of its own, where a frame not sent yet is replaced by the next (the newest
/// wins). Only what changed is sent, after a whole first picture each time a panel is
/// (again) connected.
///
/// A panel that goes away is looked for again every few seconds, by its USB identity for
/// kAutomaticDevice, by its name otherwise. A port that answers no hello is written no more
/// than the hellos, and not opened again while it stays the same device.
class PanelOutput : public FrameOutput {
public:
    using Search = std::function<std::vector<FoundPanel>()>;
    using Identify = std::function<std::optional<PanelIdentity>(const std::string& port)>;
    using Opener = std::function<std::unique_ptr<SerialPort>(const std::string& port)>;

    PanelOutput(PanelSettings settings, Search search = FindPanels,
                Identify identify = IdentifyPort, Opener open = OpenSerialPort,
                PanelTiming timing = {}, std::ostream* notices = nullptr);
    /// Shows what settings.atExit says on the panel, within timing.closeLimit, and stops.
    ~PanelOutput() override;
    PanelOutput(const PanelOutput&) = delete;
    PanelOutput& operator=(const PanelOutput&) = delete;

    /// Hands the frame to the sender. Throws std::runtime_error, naming the port, for a
    /// failure of the link since the last call.
    void send(const ScreenFrame& frame) override;
    /// While a panel is connected.
    bool takesFrames() const override { return connected_.load(); }

    /// Bytes written to panels so far.
    std::size_t bytesSent() const { return bytesSent_.load(); }
    /// Frames taken from send() and put on a panel so far, whole or in part.
    std::size_t framesTaken() const { return framesTaken_.load(); }

private:
    struct Panel {
        std::string port;
        Model model;
        std::unique_ptr<SerialPort> link;
        std::unique_ptr<PanelCanvas> canvas;
        /// Whether send() may write to it itself: the link takes writes without waiting, and
        /// the protocol has no pause between pictures.
        bool writtenBySend = false;
    };

    void run();
    /// A panel to send to, when one answers now.
    std::optional<Panel> connect();
    std::optional<Panel> connectTo(const std::string& port, std::optional<Protocol> protocol);
    void show(Panel& panel, const ScreenFrame& frame);
    /// send()'s own writing of the frame, while the panel is its: whether it left the sender
    /// something to do (bytes the link did not take at once, or a panel that failed).
    bool showAtOnce(const ScreenFrame& frame);
    /// Writes what showAtOnce() left, then counts its rectangles shown.
    void finishUnsent(Panel& panel);
    /// Lets the failed panel go; the next is shown what it showed.
    void lose();
    /// Bytes to the panel, in as few writes as the write limit allows.
    void writeStream(Panel& panel, std::span<const std::uint8_t> bytes);
    /// Bytes to the panel. `untilDone`: a write past its limit is reported, and goes on;
    /// otherwise it ends there.
    void write(Panel& panel, std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit,
               bool untilDone = true);
    void end(Panel& panel);
    void fail(const std::string& port, const std::string& reason);
    void setLink(SerialPort* link);

    PanelSettings settings_;
    Search search_;
    Identify identify_;
    Opener open_;
    PanelTiming timing_;
    std::ostream* notices_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point closeDeadline_;
    std::unique_ptr<ScreenFrame> latest_;
    bool fresh_ = false;
    /// The frame the sender took last (shownFrame_), by which send() tells an unchanged one;
    /// null while latest_ holds it, and once send() has written one itself.
    const ScreenFrame* taken_ = nullptr;
    /// Who has the panel (panel_, shownFrame_, outgoing_ and what of it is unsent,
    /// lastWrite_): the sender while it is not waiting, send() while it writes at once,
    /// nobody in between.
    bool senderBusy_ = true;
    bool sendBusy_ = false;
    /// send() left the sender something to do.
    bool handedOver_ = false;
    std::string failure_;
    /// The link the sender uses now, for the close to interrupt.
    SerialPort* activeLink_ = nullptr;

    /// The port that answered no hello, and which device it was.
    std::string refusedPort_;
    std::string refusedIdentity_;
    std::optional<Panel> panel_;
    std::unique_ptr<ScreenFrame> shownFrame_ = std::make_unique<ScreenFrame>();
    /// A tick's pictures, encoded; while unsentRegions_ is not empty, the link has taken
    /// only those before unsentFrom_.
    Bytes outgoing_;
    std::size_t unsentFrom_ = 0;
    std::vector<Rectangle> unsentRegions_;
    std::chrono::steady_clock::time_point lastWrite_;
    std::string announcedPort_;
    std::atomic<std::size_t> bytesSent_{0};
    std::atomic<bool> connected_{false};
    std::atomic<std::size_t> framesTaken_{0};
    std::thread sender_;
};

} // namespace corvatine::panel
