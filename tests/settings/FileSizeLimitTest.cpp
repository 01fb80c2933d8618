// Files read whole at start are refused past 16 MiB, with an error that names them: the
// settings file, the administrator's defaults and the sensors configuration. Sparse files,
// so a 4 GiB one costs no disk.

#include "../TemporaryDirectory.h"
#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "shared/FormSettings.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace corvatine;
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kLimit = 16 * 1024 * 1024;

struct Size {
    const char* title;
    std::uintmax_t bytes;
};
const Size kSizes[] = {{"one byte past 16 MiB", kLimit + 1}, {"4 GiB", 4ull << 30}};

/// A settings file of `size` bytes: its keys first, then a hole.
void MakeLarge(const fs::path& file, std::uintmax_t size) {
    std::ofstream(file, std::ios::binary) << "[FONT]\ncolor=255\n";
    fs::resize_file(file, size);
}

} // namespace

TEST_CASE("a settings file past 16 MiB is not read, and the start says which") {
    for (const Size& size : kSizes) {
        CAPTURE(size.title);
        testing::TemporaryDirectory directory;
        const fs::path file = directory.path() / "settings.ini";
        MakeLarge(file, size.bytes);
        const ProfileFileText text = ProfileFileText::Read(file);
        CHECK(text.state() == ProfileFileText::State::TooLarge);
        CHECK(LoadSettings(text).textColor == Settings{}.textColor);
        const auto unread = CheckSettingsRead({file, file}, file.string(), text);
        REQUIRE(unread);
        CHECK(unread->keptUnwritten);
        CHECK(unread->message == "Unable to read " + file.string() +
                                     ": it is larger than 16 MiB; the settings of this run will "
                                     "not be saved");
        // Nor is it written over.
        CHECK_THROWS_AS(SaveSettings(file, Settings{}), SettingsError);
        CHECK(fs::file_size(file) == size.bytes);
    }
}

TEST_CASE("an administrator's defaults past 16 MiB are refused; the user's own file is made") {
    for (const Size& size : kSizes) {
        CAPTURE(size.title);
        testing::TemporaryDirectory directory;
        const fs::path defaults = directory.path() / "etc/settings.ini";
        const fs::path own = directory.path() / "home/settings.ini";
        fs::create_directories(defaults.parent_path());
        MakeLarge(defaults, size.bytes);
        const ProfileFileText text = ProfileFileText::Read(defaults);
        const auto unread = CheckSettingsRead({defaults, own}, defaults.string(), text);
        REQUIRE(unread);
        CHECK_FALSE(unread->keptUnwritten);
        CHECK(unread->message ==
              "Unable to read " + defaults.string() + ": it is larger than 16 MiB");
        Settings chosen;
        chosen.textColor = 42;
        SaveFormSettings({defaults, own}, chosen);
        CHECK(LoadSettings(own).textColor == 42);
        CHECK(fs::file_size(own) < 1024);
    }
}

TEST_CASE("a sensors configuration past 16 MiB leaves libsensors unstarted, named in the error") {
    for (const Size& size : kSizes) {
        CAPTURE(size.title);
        testing::TemporaryDirectory directory;
        const fs::path config = directory.path() / "sensors.conf";
        std::ofstream(config, std::ios::binary) << "chip \"*-isa-*\"\n";
        fs::resize_file(config, size.bytes);
        std::string error;
        try {
            OpenLibsensors({config});
        } catch (const SensorsConfigTooLarge& refused) {
            error = refused.what();
        }
        CHECK(error == config.string() + " is larger than 16 MiB");
    }
}

TEST_CASE("a user's sensors configuration past 16 MiB is named on standard error and for the "
          "error box") {
    testing::TemporaryDirectory directory;
    const fs::path config = directory.path() / "corvatine/sensors.conf";
    fs::create_directories(config.parent_path());
    std::ofstream(config, std::ios::binary) << "chip \"*-isa-*\"\n";
    fs::resize_file(config, 4ull << 30);
    const char* const previous = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("XDG_CONFIG_HOME", directory.path().c_str(), 1);
    std::string warned;
    std::vector<std::string> forTheBox;
    const auto monitor =
        OpenSystemHardwareMonitors([&](const std::string& line) { warned += line; }, forTheBox);
    if (previous != nullptr) {
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    CHECK(monitor == nullptr);
    CHECK(warned ==
          "corvatine: no hardware monitors: " + config.string() + " is larger than 16 MiB\n");
    CHECK(forTheBox ==
          std::vector<std::string>{"The sensors configuration has an error: " + config.string() +
                                   " is larger than 16 MiB; no hardware monitor "
                                   "is read"});
}
