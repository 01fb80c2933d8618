// An emulated panel behind a Wine COM port, driven line by line from a test script, for the
// real corvatine.exe under Wine. Built for the machine that runs Wine.
//
// Usage: panel-emulator-serve a|b LINK
// LINK (the prefix's dosdevices/comN) is pointed at the emulator's pseudo-terminal. Each
// line read is a request, answered by a line "ok" or "fail: why":
//   shown    the panel shows a whole picture with the screen in it (within 30 s)
//   replug   the panel is unplugged and a new one plugged in behind LINK
//   off      the panel has been turned off (within 5 s)

#include "PanelBehindWine.h"
#include "PanelEmulator.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace corvatine;
using namespace corvatine::testing;
using namespace std::chrono_literals;

namespace {

/// A whole picture came, and the screen's place on the panel is not all black.
bool ShowsScreen(const PanelEmulator& panel) {
    const PanelEmulator::State state = panel.state();
    return state.pictures >= 1 && state.faults == 0 &&
           std::ranges::any_of(state.pixels, [](std::uint16_t pixel) { return pixel != 0; });
}

std::string Told(const PanelEmulator& panel) {
    const PanelEmulator::State state = panel.state();
    return std::to_string(state.bytes) + " bytes came, " + std::to_string(state.pictures) +
           " pictures, " + std::to_string(state.faults) + " faults, " +
           std::to_string(state.hellos) + " hellos";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: panel-emulator-serve a|b LINK\n";
        return 2;
    }
    const panel::Protocol protocol =
        std::string(argv[1]) == "b" ? panel::Protocol::B : panel::Protocol::A;
    const std::filesystem::path link = argv[2];
    // A session of its own, whose terminal is each panel's in turn; the hang-up of one
    // that goes is no reason to end.
    ::signal(SIGHUP, SIG_IGN);
    ::setsid();
    auto panel = std::make_unique<PanelEmulator>(protocol);
    HoldTerminal(panel->port());
    Link(link, panel->port());
    std::cout << "ready" << std::endl;
    for (std::string request; std::getline(std::cin, request);) {
        if (request == "shown") {
            std::cout << (Eventually([&] { return ShowsScreen(*panel); }, 30s)
                              ? "ok"
                              : "fail: no whole picture of the screen: " + Told(*panel))
                      << std::endl;
        } else if (request == "replug") {
            panel->vanish();
            panel = std::make_unique<PanelEmulator>(protocol);
            HoldTerminal(panel->port());
            Link(link, panel->port());
            std::cout << "ok" << std::endl;
        } else if (request == "off") {
            const bool off = Eventually(
                [&] {
                    const PanelEmulator::State state = panel->state();
                    return protocol == panel::Protocol::A ? !state.screenOn : state.brightness == 0;
                },
                5s);
            std::cout << (off ? "ok" : "fail: the panel was left on") << std::endl;
        } else {
            std::cout << "fail: no request " << request << std::endl;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    return 0;
}
