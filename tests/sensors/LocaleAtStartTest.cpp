// libsensors sets the process's numeric locale while it reads its configuration. The
// window's thread reads the locale too, so the sensor key's opening sets it in its first
// step alone, the one taken before any other thread starts; the listing that follows on a
// thread of its own must never set it. setlocale is taken over here to see who calls it.

#include "sensors/MachineTree.h"
#include "sensors/Registry.h"

#include <doctest/doctest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include <dlfcn.h>

namespace {

thread_local int tLocaleCalls = 0;

} // namespace

extern "C" char* setlocale(int category, const char* locale) noexcept {
    ++tLocaleCalls;
    using Setlocale = char* (*)(int, const char*);
    static const auto real = reinterpret_cast<Setlocale>(dlsym(RTLD_NEXT, "setlocale"));
    return real(category, locale);
}

using namespace corvatine;
namespace fs = std::filesystem;

TEST_CASE("the sensor key's opening sets the locale in its first step alone") {
    std::string error;
    if (!ShowMachineTree(fs::path(CORVATINE_TEST_DATA) / "hwmon/desktop", error)) {
        std::cerr << "no private mount namespace here (" << error << "): skipped\n";
        std::_Exit(77);
    }
    // No hive file: the live readings, through libsensors.
    std::random_device random;
    const fs::path config =
        fs::temp_directory_path() / ("corvatine-locale-" + std::to_string(random()));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    tLocaleCalls = 0;
    CurrentUserRegistryOpening opening;
    // libsensors started, and set the locale (its calls are seen here).
    CHECK(tLocaleCalls > 0);
    int callsWhileListing = -1;
    std::thread listing([&] {
        tLocaleCalls = 0;
        RegistryReader key(opening.Open(std::nullopt));
        callsWhileListing = tLocaleCalls;
    });
    listing.join();
    CHECK(callsWhileListing == 0);
    CHECK_FALSE(fs::exists(config));
}
