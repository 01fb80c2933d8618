// Where the system keeps the running program and the configuration of the user and of the
// machine.

#include "platform/KnownFolders.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace corvatine;

// Checks the folder lookups in two ways. Outside Windows, the configuration tests run tables of
// made-up environments through a lookup function passed to the call, so they neither read nor
// change the process's own variables. On Windows, the folders come from the real system, so the
// test checks properties such as being absolute and existing instead of fixed paths. The
// executable test runs on both.
TEST_CASE("the running program's executable is the file it was started from") {
    const fs::path executable = platform::ExecutablePath();
    CAPTURE(executable.string());
    // Checked separately because fs::equivalent would also accept a relative path that resolves
    // from the current directory.
    CHECK(executable.is_absolute());
    // Compared as files: the system may spell the path with other separators.
    CHECK(fs::equivalent(executable, CORVATINE_TEST_PROGRAM));
}

#ifndef _WIN32
TEST_CASE("the user's configuration directory follows the XDG rules") {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        fs::path expected;
    };
    // An empty expected path means that no directory could be determined: HOME set to "u" is not
    // absolute, and this table supplies no other home.
    const Case cases[] = {
        {"XDG_CONFIG_HOME first", {{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, "/x/conf"},
        {"a relative XDG_CONFIG_HOME is ignored",
         {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}},
         "/home/u/.config"},
        {"an empty XDG_CONFIG_HOME is ignored",
         {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.config"},
        {"HOME alone", {{"HOME", "/home/u"}}, "/home/u/.config"},
        {"a relative HOME is no home", {{"HOME", "u"}}, ""},
        {"neither", {}, ""},
    };
    // Without HOME (a service, env -i), the password database's home directory.
    const Case withPasswordHome[] = {
        {"HOME wins", {{"HOME", "/home/u"}}, "/home/u/.config"},
        {"no HOME", {}, "/home/pw/.config"},
        {"a relative HOME", {{"HOME", "u"}}, "/home/pw/.config"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // Answers as getenv does: null for an unset variable, but an empty string for one set to
        // nothing, so the two cases stay distinct.
        const auto lookup = [&c](const char* name) -> const char* {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        };
        CHECK(platform::UserConfigDirectory(lookup) == c.expected);
    }
    for (const Case& c : withPasswordHome) {
        CAPTURE(c.name);
        const auto lookup = [&c](const char* name) -> const char* {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        };
        // With the second argument, the same relative HOME "u" that gave an empty path above now
        // gives /home/pw/.config.
        CHECK(platform::UserConfigDirectory(lookup, "/home/pw") == c.expected);
    }
}

TEST_CASE("the system's configuration directories follow the XDG rules") {
    struct Case {
        const char* name;
        const char* variable;
        std::vector<fs::path> expected;
    };
    // "/a:rel:/b::" splits into /a, rel, /b and two empty entries, of which only the absolute ones
    // remain. When none remain, as with "rel", the result is the default /etc/xdg.
    const Case cases[] = {
        {"unset", nullptr, {"/etc/xdg"}},
        {"empty", "", {"/etc/xdg"}},
        {"one", "/opt/xdg", {"/opt/xdg"}},
        {"in order, relative ones dropped", "/a:rel:/b::", {"/a", "/b"}},
        {"only relative ones", "rel", {"/etc/xdg"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const auto lookup = [&c](const char* name) -> const char* {
            // The string_view makes this compare characters, not pointers.
            return std::string_view(name) == "XDG_CONFIG_DIRS" ? c.variable : nullptr;
        };
        CHECK(platform::SystemConfigDirectories(lookup) == c.expected);
    }
}
#endif

#ifdef _WIN32
TEST_CASE("the system names its Program Files and application data folders") {
    const std::vector<fs::path> programFiles = platform::ProgramFilesFolders();
    // REQUIRE ends the test here on a wrong count, since the indexing below needs both elements.
    REQUIRE(programFiles.size() == 2);
    for (const fs::path& folder : programFiles) {
        CAPTURE(folder.string());
        CHECK(folder.is_absolute());
        CHECK(fs::is_directory(folder));
    }
    // The loop would also pass if the same folder were listed twice.
    CHECK(programFiles[0] != programFiles[1]);
    const fs::path appData = platform::RoamingAppDataFolder();
    CAPTURE(appData.string());
    CHECK(appData.is_absolute());
    CHECK(fs::is_directory(appData));
}
#endif
