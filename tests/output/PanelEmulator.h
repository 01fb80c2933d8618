#pragma once

#include "output/PanelProtocol.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One of the USB serial panels, at the byte level, behind a pseudo-terminal: the program
// opens the terminal's name as it would the panel's port. The other end parses the bytes
// as the device does, keeps the pixels it was sent, answers the hello as its kind does,
// and can be told to stall, or to vanish as an unplugged panel does.
namespace corvatine::testing {

class PanelEmulator {
public:
    enum class Hello {
        /// As the kind does: A its size code six times, B its ten-byte answer.
        Kind,
        /// As the oldest protocol-A units: nothing.
        Nothing,
        /// Bytes that fit neither protocol.
        Garbage,
    };

    /// `sizeCode`: protocol A's answer (1 = 3.5", 2 = 5", 3 = 7"); `subRevision`: protocol B's.
    explicit PanelEmulator(panel::Protocol protocol, Hello hello = Hello::Kind,
                           std::uint8_t sizeCode = 1, std::uint8_t subRevision = 0x11);
    ~PanelEmulator();
    PanelEmulator(const PanelEmulator&) = delete;
    PanelEmulator& operator=(const PanelEmulator&) = delete;

    /// The port to open: the pseudo-terminal's name.
    const std::string& port() const { return port_; }

    /// Stops taking bytes (the link fills and writes wait), or takes them again.
    void stall(bool stalled);
    /// The panel is unplugged: its port goes away and writes to it fail.
    void vanish();
    /// Takes bytes no faster than a link of `bytesPerSecond` moves them, in steps of a
    /// millisecond's worth; 0, as fast as they come.
    void pace(std::size_t bytesPerSecond);
    /// Waits until the panel's pixels are `pixels`; false when `limit` passed first.
    bool waitForPixels(const std::vector<std::uint16_t>& pixels, std::chrono::milliseconds limit);

    /// What the panel has been told so far.
    struct State {
        panel::Size addressed;
        /// addressed.width × addressed.height, row by row, RGB565.
        std::vector<std::uint16_t> pixels;
        std::size_t bytes = 0;
        std::size_t hellos = 0;
        /// Pictures drawn whole.
        std::size_t pictures = 0;
        /// Bytes after the hellos that were not part of them.
        std::size_t bytesBesideHellos = 0;
        /// Commands or regions the device would not take: unknown, outside the panel, or
        /// frames not closed as protocol B closes them.
        std::size_t faults = 0;
        /// The last brightness byte, in the protocol's own scale; -1 before any.
        int brightness = -1;
        bool screenOn = true;
        /// The orientation byte as sent: A's code (0..3), B's 0 or 1; -1 before any.
        int orientation = -1;
    };
    State state() const;

private:
    void run();
    void take(const std::uint8_t* bytes, std::size_t count);
    void parseA();
    void parseB();
    void beginPicture(unsigned x0, unsigned y0, unsigned x1, unsigned y1);
    void takePixels();
    void answer(const std::vector<std::uint8_t>& bytes);

    panel::Protocol protocol_;
    Hello hello_;
    std::uint8_t sizeCode_;
    std::uint8_t subRevision_;
    panel::Size portrait_;
    int master_ = -1;
    /// Held open so the terminal stays raw and the master never reads a hang-up between the
    /// program's opens.
    int slave_ = -1;
    std::string port_;

    mutable std::mutex mutex_;
    /// Told each time bytes were taken.
    std::condition_variable taken_;
    State state_;
    std::vector<std::uint8_t> pending_;
    /// The picture being received: its region and how many of its pixels came.
    bool inPicture_ = false;
    panel::Rectangle picture_;
    std::size_t pictureDone_ = 0;
    bool helloSeen_ = false;

    std::atomic<bool> stalled_{false};
    std::atomic<std::size_t> bytesPerSecond_{0};
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

} // namespace corvatine::testing
