// The Windows program's panel output under Wine, against an emulated panel behind a COM
// port: Wine maps COMn through the prefix's dosdevices/comN link, which here points at the
// emulator's pseudo-terminal. Built for the machine that runs Wine.
//
// Usage: panel-under-wine WINE CLIENT.exe a|b
// The panel must show the client's frame; then it is unplugged and a new one plugged in
// behind the same COM name, which must be sent the frame whole; at the client's end the
// panel must be turned off.

#include "PanelBehindWine.h"
#include "PanelEmulator.h"
#include "PanelPixels.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace corvatine;
using namespace corvatine::testing;
using namespace std::chrono_literals;

extern char** environ;

namespace {

constexpr const char* kComName = "COM7";

int Fail(const std::string& what, pid_t client) {
    std::cerr << "panel-under-wine: " << what << "\n";
    if (client > 0) {
        ::kill(client, SIGKILL);
        ::waitpid(client, nullptr, 0);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: panel-under-wine WINE CLIENT.exe a|b\n";
        return 2;
    }
    const panel::Protocol protocol =
        std::string(argv[3]) == "b" ? panel::Protocol::B : panel::Protocol::A;
    const char* prefix = std::getenv("WINEPREFIX");
    const std::filesystem::path dosdevices =
        std::filesystem::path(prefix != nullptr ? prefix
                                                : std::string(std::getenv("HOME")) + "/.wine") /
        "dosdevices";
    const std::filesystem::path link = dosdevices / "com7";
    const std::vector<std::uint16_t> expected = PlacedFrame(PatternFrame(1), {480, 320}, 2, 64, 28);

    // A session of its own, whose terminal is each panel's in turn; the hang-up of one
    // that goes is no reason to end.
    ::signal(SIGHUP, SIG_IGN);
    ::setsid();
    auto first = std::make_unique<PanelEmulator>(protocol);
    HoldTerminal(first->port());
    Link(link, first->port());

    int input[2];
    if (::pipe(input) != 0) {
        return Fail("no pipe", -1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    char* arguments[] = {argv[1], argv[2], const_cast<char*>(kComName), argv[3], nullptr};
    pid_t client = -1;
    if (posix_spawn(&client, argv[1], &actions, nullptr, arguments, environ) != 0) {
        return Fail("the client does not start", -1);
    }
    ::close(input[0]);

    // Whole: the border below the screen is black before it comes as well.
    auto showsWhole = [&](const PanelEmulator& panel) {
        const PanelEmulator::State state = panel.state();
        return state.pictures >= 1 && state.pixels == expected;
    };
    if (!Eventually([&] { return showsWhole(*first); }, 60s)) {
        return Fail("the panel never showed the frame", client);
    }
    first->vanish();
    auto second = std::make_unique<PanelEmulator>(protocol);
    HoldTerminal(second->port());
    Link(link, second->port());
    if (!Eventually([&] { return showsWhole(*second); }, 20s)) {
        return Fail("the panel plugged back was never sent the frame", client);
    }
    const std::size_t whole = protocol == panel::Protocol::A ? 6 + 16 + 6 + 6 + 6 + 2 * 480 * 320
                                                             : 10 + 10 + 10 + 10 + 2 * 480 * 320;
    // One whole frame, and perhaps the brightness commands that check the panel is there.
    const std::size_t check = protocol == panel::Protocol::A ? 6 : 10;
    const std::size_t got = second->state().bytes;
    if (got < whole || (got - whole) % check != 0) {
        return Fail("the panel plugged back got " + std::to_string(got) +
                        " bytes, not one whole frame of " + std::to_string(whole),
                    client);
    }
    [[maybe_unused]] const ssize_t written = ::write(input[1], "end\n", 4);
    ::close(input[1]);
    int status = 0;
    ::waitpid(client, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return Fail("the client did not end cleanly", -1);
    }
    const bool off = protocol == panel::Protocol::A ? !second->state().screenOn
                                                    : second->state().brightness == 0;
    if (!off) {
        return Fail("the end of the program left the panel on", -1);
    }
    if (second->state().faults != 0 || first->state().faults != 0) {
        return Fail("the panel was sent commands it does not take", -1);
    }
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::cout << "panel-under-wine: " << argv[3]
              << ": shown, shown whole again after the replug, turned off at the end\n";
    return 0;
}
