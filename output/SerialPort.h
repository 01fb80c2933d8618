#pragma once

#include "output/PanelProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

// A serial port as the panels need it, for each system (SerialPortPosix.cpp,
// SerialPortWindows.cpp): raw bytes at 115200 8N1 with RTS/CTS, every wait bounded.
namespace corvatine::panel {

/// The port failed, refused, or kept a write waiting past its limit; what() says why,
/// without the port's name.
class LinkFailure : public std::runtime_error {
public:
    explicit LinkFailure(const std::string& reason, std::size_t written = 0)
        : std::runtime_error(reason), written_(written) {}
    /// How many bytes of the failed write the link took before it failed.
    std::size_t written() const { return written_; }

private:
    std::size_t written_;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    /// Writes all of `bytes`. When the link has not taken them within `limit`, `overdue` is
    /// called once and the write goes on waiting, so that no byte is lost in between;
    /// without `overdue` the write ends there instead. Throws LinkFailure when the link
    /// fails, the write ends at its limit, or interrupt() is called.
    virtual void write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit,
                       const std::function<void()>& overdue = {}) = 0;
    /// Whether writeAtOnce() can take bytes: where a write can be tried without waiting.
    virtual bool writesAtOnce() const { return false; }
    /// Writes as many of `bytes` as the link takes without waiting, perhaps none, and says
    /// how many; a link that cannot writes none (writesAtOnce()). Throws LinkFailure when the
    /// link fails.
    virtual std::size_t writeAtOnce(std::span<const std::uint8_t> /*bytes*/) { return 0; }
    /// Up to `count` bytes, as many as come within `limit`. Throws LinkFailure when the link
    /// fails or interrupt() is called.
    virtual Bytes read(std::size_t count, std::chrono::milliseconds limit) = 0;
    /// Forgets what has come in and was not read.
    virtual void discardInput() = 0;
    /// From any thread: ends the wait of a write or read at once, and fails every one that
    /// follows, until clearInterrupt().
    virtual void interrupt() = 0;
    virtual void clearInterrupt() = 0;
};

/// Opens the port: a terminal device on POSIX systems, COMn on Windows. Nothing but a
/// serial port is opened, and never as the program's controlling terminal. Throws
/// LinkFailure, saying what is there when it is no serial port.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path);

/// Which file or device the name stands for now; empty when nothing is there. Another one
/// once the device has gone and come back.
std::string PortIdentity(const std::string& path);

} // namespace corvatine::panel
