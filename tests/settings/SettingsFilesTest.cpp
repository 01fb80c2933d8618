// settings.ini as a user's machine may hold it: a pipe, a dangling link, a file owned by
// someone else, values that cannot be written back as they are.
#include "settings/Settings.h"
#include "shared/FormSettings.h"

#include "../TemporaryDirectory.h"

#include <doctest/doctest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvatine;

namespace {

class ScratchDirectory {
public:
    std::filesystem::path operator/(const std::string& name) const {
        return directory_.path() / name;
    }

private:
    testing::TemporaryDirectory directory_;
};

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SavedFile(const Settings& settings) {
    return "[GRAPH]\nlogo1=" + settings.logo1 + "\nlogo2=" + settings.logo2 +
           "\nmode=1\nXPosition=0\nYPosition=0\n[FONT]\nfont=" + settings.fontName +
           "\nstyle=fsBold\ncolor=65280\nFullStr=1\n";
}

} // namespace

TEST_CASE("a settings.ini that is a named pipe is never waited on") {
    ScratchDirectory directory;
    const auto ini = directory / "settings.ini";
    // No writer ever opens the pipe: a blocking open would never return.
    REQUIRE(::mkfifo(ini.c_str(), 0600) == 0);
    CHECK(LoadSettings(ini) == Settings{});
    CHECK_THROWS_WITH_AS(SaveSettings(ini, Settings{}),
                         ("Unable to write to " + ini.string()).c_str(), SettingsError);
}

TEST_CASE("a settings.ini that is a symbolic link is written through to where it points") {
    struct Case {
        std::string name;
        std::string linkTarget;
        std::string writtenFile;
    };
    const std::vector<Case> cases{
        {"dangling link", "saved.ini", "saved.ini"},
        {"dangling link into a subdirectory", "sub/saved.ini", "sub/saved.ini"},
        {"link to a dangling link", "second-link", "saved.ini"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ScratchDirectory directory;
        std::filesystem::create_directory(directory / "sub");
        std::filesystem::create_symlink("saved.ini", directory / "second-link");
        const auto ini = directory / "settings.ini";
        std::filesystem::create_symlink(c.linkTarget, ini);

        SaveSettings(ini, Settings{});

        CHECK(std::filesystem::is_symlink(ini));
        // A new file: its second section follows a blank line.
        CHECK(ReadFile(directory / c.writtenFile) ==
              "[GRAPH]\nlogo1=back1.jpg\nlogo2=back2.jpg\nmode=1\nXPosition=0\nYPosition=0\n\n"
              "[FONT]\nfont=Courier\nstyle=fsBold\ncolor=65280\nFullStr=1\n");
        CHECK(LoadSettings(ini) == Settings{});
    }
}

TEST_CASE("a link that loops is refused, not followed for ever") {
    ScratchDirectory directory;
    const auto ini = directory / "settings.ini";
    std::filesystem::create_symlink("other.ini", ini);
    std::filesystem::create_symlink("settings.ini", directory / "other.ini");
    CHECK_THROWS_AS(SaveSettings(ini, Settings{}), SettingsError);
}

TEST_CASE("the replaced file keeps its owner, group and mode" * doctest::skip(::geteuid() != 0)) {
    // Only root can hand a file to another user, which is the save this guards: root
    // saving a user's file must leave it the user's.
    ScratchDirectory directory;
    const auto ini = directory / "settings.ini";
    WriteFile(ini, "[GRAPH]\nmode=0\n");
    constexpr uid_t kOwner = 65534;
    constexpr gid_t kGroup = 65533;
    REQUIRE(::chown(ini.c_str(), kOwner, kGroup) == 0);
    REQUIRE(::chmod(ini.c_str(), 0640) == 0);

    SaveSettings(ini, Settings{});

    struct stat saved {};
    REQUIRE(::stat(ini.c_str(), &saved) == 0);
    CHECK(saved.st_uid == kOwner);
    CHECK(saved.st_gid == kGroup);
    CHECK((saved.st_mode & 07777) == 0640);
    CHECK(ReadFile(ini) == "[GRAPH]\nmode=1\nlogo1=back1.jpg\nlogo2=back2.jpg\nXPosition=0\n"
                           "YPosition=0\n\n[FONT]\nfont=Courier\nstyle=fsBold\ncolor=65280\n"
                           "FullStr=1\n");
}

TEST_CASE("a string with a line break is used for the run only: the file keeps its value") {
    struct Case {
        std::string name;
        std::string brokenLogo;
    };
    for (const Case& c : {Case{"line feed", "new\n.jpg"}, Case{"carriage return", "new\r.jpg"}}) {
        CAPTURE(c.name);
        ScratchDirectory directory;
        const auto ini = directory / "settings.ini";
        Settings before;
        before.logo1 = "old.jpg";
        WriteFile(ini, SavedFile(before));

        Settings settings;
        settings.logo1 = c.brokenLogo;
        settings.logo2 = "x" + c.brokenLogo;
        settings.fontName = c.brokenLogo;
        settings.graphMode = 0;
        settings.textX = 7;
        CHECK_NOTHROW(SaveSettings(ini, settings));

        Settings expected = before;
        expected.graphMode = 0;
        expected.textX = 7;
        CHECK(LoadSettings(ini) == expected);
    }
}

TEST_CASE("picture paths are bytes: read and written back exactly") {
    ScratchDirectory directory;
    const auto ini = directory / "settings.ini";
    Settings latin1;
    latin1.logo1 = "caf\xE9.jpg";
    latin1.logo2 = "\xFF\xFE\x80.jpg";
    WriteFile(ini, SavedFile(latin1));

    const Settings loaded = LoadSettings(ini);
    CHECK(loaded.logo1 == latin1.logo1);
    CHECK(loaded.logo2 == latin1.logo2);
    SaveSettings(ini, loaded);
    CHECK(ReadFile(ini) == SavedFile(latin1));
}

TEST_CASE("a key written with blanks around it is written the same way twice") {
    ScratchDirectory directory;
    const auto ini = directory / "settings.ini";
    StoreProfileString(ini, "GRAPH", " logo1 ", "a.jpg");
    const std::string once = ReadFile(ini);
    StoreProfileString(ini, "GRAPH", " logo1 ", "a.jpg");
    CHECK(ReadFile(ini) == once);
    CHECK(once == "[GRAPH]\nlogo1=a.jpg\n");
}

TEST_CASE("temporaries a killed close left are removed at start, and nothing else is") {
    namespace fs = std::filesystem;
    const auto now = fs::file_time_type::clock::now();
    struct Case {
        const char* name;
        fs::file_time_type written;
        bool removed;
    };
    const std::vector<Case> cases{
        {".settings.ini.4242-0.tmp", now - std::chrono::hours(2), true},
        {".settings.ini.17-3.tmp", now - std::chrono::seconds(1), true},
        // Another program's write under way.
        {".settings.ini.99-0.tmp", now + std::chrono::seconds(1), false},
        // Not of our pattern, or not for this file.
        {".settings.ini.tmp", now - std::chrono::hours(2), false},
        {".settings.ini.x-0.tmp", now - std::chrono::hours(2), false},
        {"settings.ini.4242-0.tmp", now - std::chrono::hours(2), false},
        {".other.ini.4242-0.tmp", now - std::chrono::hours(2), false},
    };
    ScratchDirectory directory;
    const fs::path file = directory / "settings.ini";
    WriteFile(file, "[FONT]\ncolor=255\n");
    for (const Case& c : cases) {
        WriteFile(directory / c.name, "[FONT]\n");
        fs::last_write_time(directory / c.name, c.written);
    }
    // A folder of that name is no file of ours.
    fs::create_directory(directory / ".settings.ini.5-1.tmp");
    fs::last_write_time(directory / ".settings.ini.5-1.tmp", now - std::chrono::hours(2));
    RemoveStaleSettingsTemporaries({file, file}, now);
    CHECK(fs::is_directory(directory / ".settings.ini.5-1.tmp"));
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(fs::exists(directory / c.name) != c.removed);
    }
    CHECK(ReadFile(file) == "[FONT]\ncolor=255\n");

    // Without the settings file, a temporary may be the one copy left: it stays.
    fs::remove(file);
    WriteFile(directory / ".settings.ini.4242-1.tmp", "[FONT]\ncolor=7\n");
    fs::last_write_time(directory / ".settings.ini.4242-1.tmp", now - std::chrono::hours(2));
    RemoveStaleSettingsTemporaries({file, file}, now);
    CHECK(fs::exists(directory / ".settings.ini.4242-1.tmp"));
}

TEST_CASE("another user's temporary of the pattern is left alone" *
          doctest::skip(::geteuid() != 0)) {
    namespace fs = std::filesystem;
    ScratchDirectory directory;
    const fs::path file = directory / "settings.ini";
    WriteFile(file, "[FONT]\n");
    const fs::path theirs = directory / ".settings.ini.4242-0.tmp";
    WriteFile(theirs, "[FONT]\n");
    fs::last_write_time(theirs, fs::file_time_type::clock::now() - std::chrono::hours(2));
    REQUIRE(::chown(theirs.c_str(), 65534, 65534) == 0);
    RemoveStaleSettingsTemporaries({file, file}, fs::file_time_type::clock::now());
    CHECK(fs::exists(theirs));
}
