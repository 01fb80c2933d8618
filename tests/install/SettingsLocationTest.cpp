// Where the settings file lives: beside a copy run from anywhere, in the user's
// configuration directory for the installed program.

#include "settings/SettingsLocation.h"
#include "../TemporaryDirectory.h"
#include "platform/KnownFolders.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"

#include <doctest/doctest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvatine;
using corvatine::testing::TemporaryDirectory;

namespace {

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t EntryCount(const fs::path& directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

/// The administrator's and the user's settings files, each there or not, of different colours.
void PlaceSettingsFiles(const fs::path& admins, bool adminsFile, const fs::path& users,
                        bool usersFile) {
    fs::remove(admins);
    fs::remove(users);
    if (adminsFile)
        WriteText(admins, "[FONT]\ncolor=255\n");
    if (usersFile)
        WriteText(users, "[FONT]\ncolor=16711680\n");
}

} // namespace

TEST_CASE("an installed program keeps its settings in the user's directory, a copy beside itself") {
    const TemporaryDirectory root;
    const fs::path bin = root.path() / "usr" / "bin";
    const fs::path config = root.path() / "home" / ".config";
    const fs::path admins = bin / "settings.ini";
    const fs::path users = config / "corvatine" / "settings.ini";
    const fs::path portable = root.path() / "portable";
    fs::create_directories(bin);
    fs::create_directories(portable);
#ifndef _WIN32
    // Merged /usr: /bin is a link to /usr/bin, and a program started through it is installed.
    fs::create_directory_symlink(bin, root.path() / "bin");
#endif

    struct Case {
        const char* name;
        fs::path executable;
        fs::path installedBin;
        fs::path configDirectory;
        bool adminsFile;
        bool usersFile;
        SettingsLocation expected;
    };
    const Case cases[] = {
        {"a copy elsewhere",
         portable / "corvatine",
         bin,
         config,
         true,
         true,
         {portable / "settings.ini", portable / "settings.ini"}},
        {"installed, no file yet", bin / "corvatine", bin, config, false, false, {users, users}},
        {"installed, the administrator's start values",
         bin / "corvatine",
         bin,
         config,
         true,
         false,
         {admins, users}},
        {"installed, the user's own file wins",
         bin / "corvatine",
         bin,
         config,
         true,
         true,
         {users, users}},
#ifndef _WIN32
        {"installed, started through a linked directory",
         root.path() / "bin" / "corvatine",
         bin,
         config,
         false,
         false,
         {users, users}},
#endif
        {"no installed place known", bin / "corvatine", "", config, false, false, {admins, admins}},
        // Never the administrator's file beside the executable: nothing is written.
        {"no user directory", bin / "corvatine", bin, "", false, false, {"", ""}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        PlaceSettingsFiles(admins, c.adminsFile, users, c.usersFile);
        const SettingsLocation found =
            LocateSettings(c.executable, c.installedBin, c.configDirectory);
        CHECK(found.readAtStart == c.expected.readAtStart);
        CHECK(found.writtenAtClose == c.expected.writtenAtClose);
    }
}

TEST_CASE("administrator defaults come from the system's configuration directories") {
    const TemporaryDirectory root;
    const fs::path bin = root.path() / "usr" / "bin";
    const fs::path users = root.path() / "home" / ".config" / "corvatine" / "settings.ini";
    const fs::path oldPlace = bin / "settings.ini";
    const fs::path first = root.path() / "etc" / "xdg-first";
    const fs::path second = root.path() / "etc" / "xdg";
    const fs::path inFirst = first / "corvatine" / "settings.ini";
    const fs::path inSecond = second / "corvatine" / "settings.ini";
    fs::create_directories(bin);

    struct Case {
        const char* name;
        std::vector<fs::path> present;
        SettingsLocation expected;
    };
    const Case cases[] = {
        {"none: the user's file from the defaults", {}, {users, users}},
        {"the system's directory", {inSecond}, {inSecond, users}},
        {"the first directory that has one wins", {inFirst, inSecond}, {inFirst, users}},
        {"the system's directory before the old place", {inSecond, oldPlace}, {inSecond, users}},
        {"the old place, still read, said to have moved", {oldPlace}, {oldPlace, users, true}},
        {"the user's own file wins over all", {users, inFirst, oldPlace}, {users, users}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        for (const fs::path& file : {users, oldPlace, inFirst, inSecond})
            fs::remove(file);
        for (const fs::path& file : c.present)
            WriteText(file, "[FONT]\ncolor=255\n");
        CHECK(LocateSettings(bin / "corvatine", bin, users.parent_path().parent_path(),
                             {first, second}) == c.expected);
    }
}

TEST_CASE(
    "the first close of an installed program starts the user's file from the administrator's") {
    const TemporaryDirectory root;
    const fs::path admins = root.path() / "usr" / "bin" / "settings.ini";
    const fs::path users = root.path() / "home" / ".config" / "corvatine" / "settings.ini";
    const std::string adminsText = "[GRAPH]\nmode=0\n[FONT]\ncolor=255\n[SENSORS]\nsource=hwmon\n";
    WriteText(admins, adminsText);
    fs::create_directories(root.path() / "home");
    const SettingsLocation location{admins, users};

    Settings chosen = LoadSettings(location.readAtStart);
    CHECK(chosen.graphMode == 0);
    CHECK(chosen.textColor == 255u);
    chosen.textColor = 0x00FF0000;
    SaveSettings(location, chosen);

    CHECK(ReadText(admins) == adminsText);
    CHECK(LoadSettings(users) == chosen);
    CHECK(ReadProfileString(users, "SENSORS", "source", "") == "hwmon");
#ifndef _WIN32
    for (const fs::path& made : {users.parent_path(), users.parent_path().parent_path()}) {
        CAPTURE(made.string());
        CHECK(fs::status(made).permissions() == fs::perms::owner_all);
    }
#endif

    SUBCASE("later closes write the user's file alone") {
        WriteText(admins, "[FONT]\ncolor=65280\n");
        SaveSettings(location, chosen);
        CHECK(LoadSettings(users) == chosen);
        CHECK(ReadProfileString(users, "SENSORS", "source", "") == "hwmon");
    }
}

#ifndef _WIN32
TEST_CASE("the user's file is a dangling link beside the administrator's: its target is made") {
    const TemporaryDirectory root;
    const fs::path admins = root.path() / "etc" / "xdg" / "corvatine" / "settings.ini";
    const fs::path users = root.path() / "home" / ".config" / "corvatine" / "settings.ini";
    const fs::path target = root.path() / "dotfiles" / "corvatine.ini";
    WriteText(admins, "[FONT]\ncolor=255\n[SENSORS]\nshow=TCPU\n");
    fs::create_directories(users.parent_path());
    fs::create_directories(target.parent_path());
    fs::create_symlink(target, users);

    const SettingsLocation location =
        LocateSettings(root.path() / "usr" / "bin" / "corvatine", root.path() / "usr" / "bin",
                       users.parent_path().parent_path(), {admins.parent_path().parent_path()});
    CHECK(location == SettingsLocation{admins, users});
    Settings chosen = LoadSettings(location.readAtStart);
    CHECK(chosen.textColor == 255u);
    chosen.graphMode = 0;
    SaveSettings(location, chosen);

    CHECK(fs::is_symlink(users));
    CHECK(LoadSettings(target) == chosen);
    CHECK(ReadProfileString(target, "SENSORS", "show", "") == "TCPU");
    CHECK(ReadText(admins) == "[FONT]\ncolor=255\n[SENSORS]\nshow=TCPU\n");
}
#endif

TEST_CASE("without a directory of the user's, the installed program writes nothing") {
    const TemporaryDirectory root;
    const fs::path bin = root.path() / "usr" / "bin";
    WriteText(bin / "settings.ini", "[FONT]\ncolor=255\n");
    const SettingsLocation location = LocateSettings(bin / "corvatine", bin, "", {});
    CHECK(location.readAtStart == bin / "settings.ini");
    CHECK(location.writtenAtClose.empty());
    CHECK_THROWS_AS(SaveSettings(location, Settings{}), SettingsError);
    CHECK(ReadText(bin / "settings.ini") == "[FONT]\ncolor=255\n");
    CHECK(EntryCount(bin) == 1);
}

TEST_CASE("a configuration directory that cannot be made refuses the write") {
    const TemporaryDirectory root;
    // A plain file where the user's configuration directory should be.
    WriteText(root.path() / ".config", "not a directory");
    const fs::path users = root.path() / ".config" / "corvatine" / "settings.ini";
    const SettingsLocation location{users, users};
    CHECK_THROWS_WITH_AS(SaveSettings(location, Settings{}),
                         ("Unable to write to " + users.string()).c_str(), SettingsError);
    CHECK_THROWS_AS(SaveSettings(users, Settings{}), SettingsError);
}

TEST_CASE("a Windows copy is installed when its installer marked it or it lies in Program Files") {
    const TemporaryDirectory root;
    const fs::path programFiles = root.path() / "Program Files";
    const fs::path programFilesX86 = root.path() / "Program Files (x86)";
    const fs::path marked = root.path() / "Tools" / "Corvatine";
    WriteText(marked / kInstalledMarkerName, "");
    const std::vector<fs::path> folders = {programFiles, programFilesX86};

    struct Case {
        const char* name;
        fs::path executable;
        std::vector<fs::path> programFilesFolders;
        bool installed;
    };
    const Case cases[] = {
        {"in Program Files", programFiles / "Corvatine" / "corvatine.exe", folders, true},
        {"in the x86 Program Files", programFilesX86 / "Corvatine" / "corvatine.exe", folders,
         true},
        {"deeper in Program Files", programFiles / "Tools" / "Corvatine" / "corvatine.exe", folders,
         true},
        {"Program Files spelt in other case", root.path() / "program FILES" / "C" / "corvatine.exe",
         folders, true},
        {"Program Files named with a trailing separator",
         programFiles / "C" / "corvatine.exe",
         {programFiles / ""},
         true},
        {"a folder whose name only begins like Program Files",
         root.path() / "Program Files Portable" / "corvatine.exe", folders, false},
        {"Program Files left again by ..", programFiles / ".." / "Tools" / "corvatine.exe", folders,
         false},
        {"marked by the installer elsewhere", marked / "corvatine.exe", folders, true},
        {"marked, no Program Files known", marked / "corvatine.exe", {}, true},
        {"a portable copy", root.path() / "Tools" / "corvatine.exe", folders, false},
        {"a portable copy, no Program Files known",
         programFiles / "C" / "corvatine.exe",
         {""},
         false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(IsInstalledWindowsCopy(c.executable, c.programFilesFolders) == c.installed);
    }
}

TEST_CASE("an installed Windows copy keeps its settings in the user's application data") {
    const TemporaryDirectory root;
    const fs::path program = root.path() / "Program Files" / "Corvatine";
    const fs::path appData = root.path() / "AppData" / "Roaming";
    const fs::path admins = program / "settings.ini";
    const fs::path users = appData / "Corvatine" / "settings.ini";
    fs::create_directories(program);

    struct Case {
        const char* name;
        bool installed;
        fs::path appData;
        bool adminsFile;
        bool usersFile;
        SettingsLocation expected;
    };
    const Case cases[] = {
        {"a portable copy", false, appData, true, true, {admins, admins}},
        {"installed, no file yet", true, appData, false, false, {users, users}},
        {"installed, the administrator's start values",
         true,
         appData,
         true,
         false,
         {admins, users}},
        {"installed, the user's own file wins", true, appData, true, true, {users, users}},
        {"installed, no application data folder", true, "", false, false, {admins, admins}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        PlaceSettingsFiles(admins, c.adminsFile, users, c.usersFile);
        const SettingsLocation found =
            LocateWindowsSettings(program / "corvatine.exe", c.installed, c.appData);
        CHECK(found.readAtStart == c.expected.readAtStart);
        CHECK(found.writtenAtClose == c.expected.writtenAtClose);
    }
}

#ifdef _WIN32
TEST_CASE("a copy run from the system's own Program Files counts as installed") {
    const std::vector<fs::path> programFiles = platform::ProgramFilesFolders();
    REQUIRE(!programFiles.empty());
    CHECK(IsInstalledWindowsCopy(programFiles[0] / "Corvatine" / "corvatine.exe", programFiles));
}
#endif
