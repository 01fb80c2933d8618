// corvatine.exe's panel output alone, for the test under Wine: shows a pattern frame on the
// COM port named, a frame a tenth of a second as the window's ticks would, until a line
// comes on standard input; then ends as the program does, turning the panel off.
//
// Usage: panel_com_client COMn a|b

#include "output/PanelOutput.h"

#include "PanelPixels.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

using namespace corvatine;
using namespace corvatine::panel;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: panel_com_client COMn a|b\n";
        return 2;
    }
    const PanelSettings settings{argv[1], std::string(argv[2]) == "b" ? Protocol::B : Protocol::A,
                                 Orientation::Landscape, 100, AtExit::Off};
    std::atomic<bool> ending{false};
    std::thread input([&] {
        std::string line;
        std::getline(std::cin, line);
        ending = true;
    });
    {
        // Faster looks than the program's, so the replug is found within the test's wait.
        PanelOutput output(settings, FindPanels, IdentifyPort, OpenSerialPort,
                           PanelTiming{200ms, 1000ms, 500ms, 400ms, 500ms}, &std::cerr);
        const ScreenFrame frame = testing::PatternFrame(1);
        while (!ending) {
            try {
                output.send(frame);
            } catch (const std::runtime_error& error) {
                std::cerr << error.what() << "\n";
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    input.join();
    return 0;
}
