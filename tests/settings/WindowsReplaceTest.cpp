#include <doctest/doctest.h>

#include <thread>

#include "TestFiles.h"
#include "settings/ProfileFile.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The settings write against what other programs do to a file on Windows: an indexer, a
// virus scanner or a sync client opens it for a moment without delete sharing, so it cannot
// be renamed over; the file carries attributes the user set.
using namespace corvatine;
using namespace corvatine::testing;

namespace {

constexpr char kOld[] = "[GRAPH]\r\nmode=1\r\n";

/// Another program's handle on the file: it reads and lets others read and write, but not
/// delete or rename, as scanners and indexers open files.
class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& file)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        REQUIRE(handle_ != INVALID_HANDLE_VALUE);
    }
    ~HeldOpen() { Release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

struct IniFile {
    TemporaryDirectory directory;
    std::filesystem::path path = directory.path() / "settings.ini";
};

} // namespace

TEST_CASE("a file held open without delete sharing") {
    const IniFile file;
    WriteBytes(file.path, kOld);
    HeldOpen other(file.path);

    SUBCASE("is written in place by the profile functions") {
        // What a user of the system's functions is used to, and why the write must cope.
        CHECK(WritePrivateProfileStringW(L"GRAPH", L"mode", L"0", file.path.c_str()));
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.path.c_str());
        CHECK(ReadProfileString(file.path, "GRAPH", "mode", "") == "0");
    }

    SUBCASE("is replaced once the other program lets it go") {
        std::thread releaser([&other] {
            Sleep(300);
            other.Release();
        });
        CHECK_NOTHROW(StoreProfileString(file.path, "GRAPH", "mode", "0"));
        releaser.join();
        CHECK(ReadBytes(file.path) == "[GRAPH]\r\nmode=0\r\n");
        CHECK(EntryNames(file.directory.path()) == std::vector<std::string>{"settings.ini"});
    }

    SUBCASE("stays whole when it is never let go") {
        CHECK_THROWS_AS(StoreProfileString(file.path, "GRAPH", "mode", "0"), SettingsError);
        other.Release();
        CHECK(ReadBytes(file.path) == kOld);
        CHECK(EntryNames(file.directory.path()) == std::vector<std::string>{"settings.ini"});
    }
}

TEST_CASE("the replaced file keeps the attributes the user set") {
    const IniFile file;
    WriteBytes(file.path, kOld);
    constexpr DWORD kSet = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    REQUIRE(SetFileAttributesW(file.path.c_str(), kSet));

    StoreProfileString(file.path, "GRAPH", "mode", "0");

    CHECK(ReadBytes(file.path) == "[GRAPH]\r\nmode=0\r\n");
    CHECK((GetFileAttributesW(file.path.c_str()) & kSet) == kSet);
}

TEST_CASE("a file that does not exist yet is created by the write") {
    const IniFile file;
    StoreProfileString(file.path, "GRAPH", "mode", "0");
    CHECK(ReadBytes(file.path) == "[GRAPH]\r\nmode=0\r\n");
    CHECK(EntryNames(file.directory.path()) == std::vector<std::string>{"settings.ini"});
}
