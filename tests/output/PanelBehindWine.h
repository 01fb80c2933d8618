#pragma once

// What the programs that put an emulated panel behind a Wine COM port share. Built for the
// machine that runs Wine.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace corvatine::testing {

inline bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
    for (const auto deadline = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < deadline;) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

/// Points the prefix's dosdevices/comN link at a panel's terminal, as a replug does.
inline void Link(const std::filesystem::path& link, const std::string& port) {
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(port, link);
}

/// Makes the panel's terminal this process's controlling terminal. Wine opens a COM port's
/// device without O_NOCTTY, so its server would otherwise take the terminal as its own and
/// be sent a hang-up, which it answers with a dump of all its objects, when the panel goes.
inline void HoldTerminal(const std::string& port) {
    const int fd = ::open(port.c_str(), O_RDWR);
    if (fd < 0) {
        std::cerr << "the emulator's terminal does not open\n";
        std::exit(1);
    }
    // Kept open for the process's life: closing it is no concern of the test.
}

} // namespace corvatine::testing
