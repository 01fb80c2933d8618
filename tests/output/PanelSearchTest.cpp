// The search for panels on fake sysfs trees: the kernel's terminals, the USB devices above
// them, and the device files they name.

#include "output/PanelSearch.h"

#include "../TemporaryDirectory.h"

#include <doctest/doctest.h>

#include <fstream>

using namespace corvatine::panel;
using corvatine::testing::TemporaryDirectory;

namespace {

namespace fs = std::filesystem;

/// A machine's /sys as far as the search reads it.
class FakeSysfs {
public:
    FakeSysfs() { fs::create_directories(sys() / "class/tty"); }
    fs::path sys() const { return directory_.path() / "sys"; }
    fs::path dev() const { return directory_.path() / "dev"; }

    /// A USB device with one CDC-ACM interface, its terminal `name`.
    void usbTerminal(const std::string& name, const std::string& usb, const std::string& vendor,
                     const std::string& product, const std::string& serial) {
        const fs::path device = sys() / "devices/pci0000:00/0000:00:14.0/usb1" / usb;
        const fs::path interface = device / (usb + ":1.0");
        fs::create_directories(interface / "tty" / name);
        std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "idProduct") << product << "\n";
        if (!serial.empty()) {
            std::ofstream(device / "serial") << serial << "\n";
        }
        fs::create_directory_symlink(interface, interface / "tty" / name / "device");
        fs::create_directory_symlink(interface / "tty" / name, sys() / "class/tty" / name);
    }
    /// A terminal on no USB device, as the built-in serial ports are.
    void platformTerminal(const std::string& name) {
        const fs::path device = sys() / "devices/platform/serial8250/tty" / name;
        fs::create_directories(device);
        fs::create_directory_symlink(sys() / "devices/platform/serial8250", device / "device");
        fs::create_directory_symlink(device, sys() / "class/tty" / name);
    }

private:
    TemporaryDirectory directory_;
};

} // namespace

TEST_CASE("panels are found by their USB identity, and nothing else is") {
    struct Terminal {
        const char* name;
        const char* vendor;
        const char* product;
        const char* serial;
    };
    struct Case {
        const char* what;
        std::vector<Terminal> terminals;
        std::vector<std::pair<std::string, std::optional<Protocol>>> found;
    };
    const Case cases[] = {
        {"no panel", {{"ttyACM0", "2341", "0043", "85736323838351F0E1A1"}}, {}},
        {"a CH340 bridge of the same vendor", {{"ttyUSB0", "1a86", "7523", ""}}, {}},
        {"protocol A by serial number",
         {{"ttyACM0", "1d6b", "0106", "USB35INCHIPSV2"}},
         {{"ttyACM0", Protocol::A}}},
        {"protocol B by serial number",
         {{"ttyACM3", "1d6b", "0106", "2017-2-25"}},
         {{"ttyACM3", Protocol::B}}},
        {"a newer unit by its ids alone",
         {{"ttyACM1", "1a86", "5722", "CT21INCH"}},
         {{"ttyACM1", std::nullopt}}},
        {"two panels and a board",
         {{"ttyACM2", "1a86", "5722", "2017-2-25"},
          {"ttyACM0", "2341", "0043", "8573"},
          {"ttyACM1", "1a86", "5722", "USB35INCHIPSV2"}},
         {{"ttyACM1", Protocol::A}, {"ttyACM2", Protocol::B}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        FakeSysfs tree;
        tree.platformTerminal("ttyS0");
        for (const Terminal& t : c.terminals) {
            tree.usbTerminal(t.name, std::string("1-") + t.name, t.vendor, t.product, t.serial);
        }
        std::vector<FoundPanel> expected;
        for (const auto& [name, protocol] : c.found) {
            expected.push_back({(tree.dev() / name).string(), PanelIdentity{protocol}});
        }
        CHECK(FindPanelsInSysfs(tree.sys(), tree.dev()) == expected);
    }
}

TEST_CASE("no tty class at all finds nothing") {
    TemporaryDirectory empty;
    CHECK(FindPanelsInSysfs(empty.path() / "sys", empty.path() / "dev").empty());
}

TEST_CASE("a port the user names is identified through the terminal it is") {
    FakeSysfs tree;
    tree.usbTerminal("ttyACM0", "1-1", "1a86", "5722", "2017-2-25");
    tree.platformTerminal("ttyS0");
    CHECK(IdentifyPortInSysfs(tree.sys(), "/dev/ttyACM0") == PanelIdentity{Protocol::B});
    CHECK(!IdentifyPortInSysfs(tree.sys(), "/dev/ttyS0"));
    CHECK(!IdentifyPortInSysfs(tree.sys(), "/dev/pts/3"));
}
