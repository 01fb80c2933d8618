#include <doctest/doctest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "TestFiles.h"
#include "platform/AnsiText.h"
#include "settings/ProfileFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace corvatine;
using namespace corvatine::testing;
using namespace std::string_literals;

namespace {

/// What a read gives for `bytes` of a file that is no UTF-8: on Windows they are read in the
/// ANSI code page, one character a byte; elsewhere they are kept as they are.
std::string NotUtf8(const std::string& bytes) {
    return platform::AnsiToUtf8(bytes).value_or(bytes);
}

// The default passed to every read, so that "absent" and "empty" differ.
constexpr std::string_view kAbsent = "<absent>";

#ifdef _WIN32
constexpr std::string_view kNewFileLineEnding = "\r\n";
#else
constexpr std::string_view kNewFileLineEnding = "\n";
#endif

/// A fresh directory for one case, with the path of the settings file in it.
struct IniDirectory {
    TemporaryDirectory directory;
    std::filesystem::path path = directory.path();
    std::filesystem::path iniFile = path / "settings.ini";

    ~IniDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(iniFile, std::filesystem::perms::owner_all, ignored);
    }
};

// The text of the SettingsError that `write` throws; empty when it throws none.
template <typename Write> std::string RefusalOf(Write write) {
    try {
        write();
    } catch (const SettingsError& error) {
        return error.what();
    }
    return {};
}

std::string ExpectedRefusal(const std::filesystem::path& file) {
    const auto text = file.u8string();
    return "Unable to write to " + std::string(text.begin(), text.end());
}

bool RunsAsRoot() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

struct ReadCase {
    std::string description;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
};

struct WriteCase {
    std::string description;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

struct RejectCase {
    std::string description;
    std::string section;
    std::string key;
    std::string value;
};

enum class Unusable { Missing, MissingDirectory, Directory, Empty, Garbage, NulBytes, Unreadable };
enum class Refusal {
    ReadOnlyFile,
    ReadOnlyDirectory,
    MissingDirectory,
    DirectoryUnderProc,
    Directory
};

} // namespace

TEST_CASE("reading follows the profile rules") {
    const std::string absent(kAbsent);
    const std::string graph = "[GRAPH]\n";
    const ReadCase cases[] = {
        {"plain value", graph + "mode=0\n", "GRAPH", "mode", "0"},
        {"names match without case", "[graph]\nMoDe=0\n", "GRAPH", "mode", "0"},
        {"blanks around names and value", "  [ GRAPH ]  \n \t mode \t=  0 \t \n", "GRAPH", "mode",
         "0"},
        {"text after the closing bracket", "[GRAPH] main part\nmode=0\n", "GRAPH", "mode", "0"},
        {"key of its own section, not an earlier one", "[FONT]\nmode=1\n[GRAPH]\nmode=0\n", "GRAPH",
         "mode", "0"},
        {"key of a later section is absent", "[GRAPH]\nlogo1=a\n[FONT]\nmode=1\n", "GRAPH", "mode",
         absent},
        {"line before any section belongs to none", "mode=0\n[GRAPH]\n", "GRAPH", "mode", absent},
        {"missing section", "[FONT]\nmode=0\n", "GRAPH", "mode", absent},
        {"header without closing bracket is no header", "[GRAPH\nmode=0\n", "GRAPH", "mode",
         absent},
        {"line without equals sign is no key", "[FONT]\nstyle\n", "FONT", "style", absent},
        {"commented-out key is another key", graph + ";mode=0\n", "GRAPH", "mode", absent},
        {"first of repeated keys", graph + "mode=1\nmode=2\n", "GRAPH", "mode", "1"},
        {"first of repeated sections", graph + "mode=1\n" + graph + "mode=2\nlogo1=a\n", "GRAPH",
         "mode", "1"},
        {"key only in a repeated section is absent", graph + "mode=1\n" + graph + "logo1=a\n",
         "GRAPH", "logo1", absent},

        {"present but empty", "[FONT]\nstyle=\n", "FONT", "style", ""},
        {"only blanks", "[FONT]\nstyle= \t \n", "FONT", "style", ""},
        {"empty quotes", "[FONT]\nstyle=\"\"\n", "FONT", "style", ""},
        {"double quotes stripped, inner blanks kept", graph + "logo1=\" my back.jpg \"\n", "GRAPH",
         "logo1", " my back.jpg "},
        {"single quotes stripped", graph + "logo1='a.jpg'\n", "GRAPH", "logo1", "a.jpg"},
        {"blanks trimmed before the quotes", graph + "logo1=  \"a.jpg\"  \n", "GRAPH", "logo1",
         "a.jpg"},
        {"one pair of quotes only", graph + "logo1=\"\"a\"\"\n", "GRAPH", "logo1", "\"a\""},
        {"unmatched quotes kept", graph + "logo1=\"a'\n", "GRAPH", "logo1", "\"a'"},
        {"lone quote kept", graph + "logo1=\"\n", "GRAPH", "logo1", "\""},
        {"later equals signs belong to the value", graph + "logo1=a=b\n", "GRAPH", "logo1", "a=b"},
        {"UTF-8 value", graph + "logo1=\xC3\xA9t\xC3\xA9.jpg\n", "GRAPH", "logo1",
         "\xC3\xA9t\xC3\xA9.jpg"},

        {"CRLF line endings", "[GRAPH]\r\nlogo1=a.jpg\r\nmode=0\r\n", "GRAPH", "logo1", "a.jpg"},
        {"no newline at the end", graph + "mode=0", "GRAPH", "mode", "0"},
        {"UTF-8 byte order mark before the first section", "\xEF\xBB\xBF[GRAPH]\nmode=0\n", "GRAPH",
         "mode", "0"},
        {"UTF-16LE file with a byte order mark", Utf16LeFile(u"[GRAPH]\r\nmode=0\r\n"), "GRAPH",
         "mode", "0"},
        {"UTF-16LE value comes back in UTF-8", Utf16LeFile(u"[GRAPH]\r\nlogo1=été Ω.jpg\r\n"),
         "GRAPH", "logo1", "été Ω.jpg"},
        {"UTF-16LE surrogate pair is one character", Utf16LeFile(u"[GRAPH]\nlogo1=\U0001F600"),
         "GRAPH", "logo1", "\xF0\x9F\x98\x80"},
        {"UTF-16LE without its byte order mark", Utf16Le(u"[GRAPH]\r\nmode=0\r\n"), "GRAPH", "mode",
         "0"},
        {"UTF-16BE file with a byte order mark", Utf16BeFile(u"[GRAPH]\r\nlogo1=été\r\n"), "GRAPH",
         "logo1", "été"},
        {"UTF-16BE without its byte order mark", Utf16Be(u"[GRAPH]\r\nmode=0\r\n"), "GRAPH", "mode",
         "0"},
        {"UTF-16LE without a mark, starting with a comment", Utf16Le(u"; mine\n[GRAPH]\nmode=0\n"),
         "GRAPH", "mode", "0"},
        {"a zero byte, then a line end, is no UTF-16", "\0\n[GRAPH]\nmode=0\n"s, "GRAPH", "mode",
         "0"},
        {"bare CR line ends", "[GRAPH]\rXPosition=21\r; keep me\rmode=0\r", "GRAPH", "XPosition",
         "21"},
        {"bare CR line ends, the key after a comment", "[GRAPH]\rXPosition=21\r; keep me\rmode=0\r",
         "GRAPH", "mode", "0"},
        {"NUL bytes and garbage on other lines", "\x01\0\xFF\x7F\n[GRAPH]\0\nmode=0\n\0\0"s,
         "GRAPH", "mode", "0"},
        {"very long line elsewhere", Repeated("x", 1 << 20) + "\n" + graph + "mode=0\n", "GRAPH",
         "mode", "0"},

        {"2047 characters kept whole", graph + "logo1=" + Repeated("a", 2047), "GRAPH", "logo1",
         Repeated("a", 2047)},
        {"cut to 2047 characters", graph + "logo1=" + Repeated("a", 2048), "GRAPH", "logo1",
         Repeated("a", 2047)},
        {"cut counts characters, not bytes", graph + "logo1=" + Repeated("\xC3\xA9", 2048), "GRAPH",
         "logo1", Repeated("\xC3\xA9", 2047)},
        {"cut never splits a character",
         graph + "logo1=" + Repeated("a", 2046) + Repeated("\xE2\x82\xAC", 2), "GRAPH", "logo1",
         Repeated("a", 2046) + "\xE2\x82\xAC"},
        {"stray continuation bytes count one each", graph + "logo1=" + Repeated("\x80", 2048),
         "GRAPH", "logo1", NotUtf8(Repeated("\x80", 2047))},
        {"bytes of a sequence cut short count one each",
         graph + "logo1=" + Repeated("a", 2045) + "\xE2\x82" + "bb", "GRAPH", "logo1",
         NotUtf8(Repeated("a", 2045) + "\xE2\x82")},
        {"quotes stripped before the cut", graph + "logo1=\"" + Repeated("a", 2047) + "\"", "GRAPH",
         "logo1", Repeated("a", 2047)},
    };
    for (const ReadCase& row : cases) {
        CAPTURE(row.description);
        const IniDirectory dir;
        WriteBytes(dir.iniFile, row.content);
        CHECK(ReadProfileString(dir.iniFile, row.section, row.key, kAbsent) == row.expected);
    }
}

TEST_CASE("a file that cannot be used reads as the default") {
    const std::pair<std::string, Unusable> cases[] = {
        {"missing file", Unusable::Missing},
        {"missing directory", Unusable::MissingDirectory},
        {"directory", Unusable::Directory},
        {"empty file", Unusable::Empty},
        {"binary garbage", Unusable::Garbage},
        {"only NUL bytes", Unusable::NulBytes},
#ifndef _WIN32
        // Windows has no unreadable mode bits.
        {"unreadable file", Unusable::Unreadable},
#endif
    };
    for (const auto& [description, kind] : cases) {
        const auto& descriptionShown = description;
        CAPTURE(descriptionShown);
        const IniDirectory dir;
        std::filesystem::path file = dir.iniFile;
        switch (kind) {
        case Unusable::Missing:
            break;
        case Unusable::MissingDirectory:
            file = dir.path / "missing" / "settings.ini";
            break;
        case Unusable::Directory:
            std::filesystem::create_directory(file);
            break;
        case Unusable::Empty:
            WriteBytes(file, {});
            break;
        case Unusable::Garbage:
            WriteBytes(file, BinaryGarbage(64 * 1024));
            break;
        case Unusable::NulBytes:
            WriteBytes(file, std::string(4096, '\0'));
            break;
        case Unusable::Unreadable:
            if (RunsAsRoot()) {
                MESSAGE("skipped: root reads files without read permission");
                continue;
            }
            WriteBytes(file, "[GRAPH]\nmode=0\n");
            std::filesystem::permissions(file, std::filesystem::perms::none);
            break;
        }
        CHECK(ReadProfileString(file, "GRAPH", "mode", kAbsent) == kAbsent);
    }
}

#ifndef _WIN32
TEST_CASE("only a file that exists and will not be read refuses reading") {
    struct Case {
        std::string description;
        std::function<void(const std::filesystem::path&)> make;
        bool refuses;
        /// Another file than the one made, where the system has one to show the case.
        std::filesystem::path instead = {};
    };
    const std::vector<Case> cases{
        {"missing", [](const auto&) {}, false},
        {"readable", [](const auto& file) { WriteBytes(file, "[GRAPH]\n"); }, false},
        {"named pipe: no file",
         [](const auto& file) { REQUIRE(::mkfifo(file.c_str(), 0600) == 0); }, false},
        {"directory: no file", [](const auto& file) { std::filesystem::create_directory(file); },
         false},
        {"a read that fails", [](const auto&) {}, true, "/proc/self/mem"},
        {"mode 000",
         [](const auto& file) {
             WriteBytes(file, "[GRAPH]\n");
             REQUIRE(::chmod(file.c_str(), 0) == 0);
         },
         ::geteuid() != 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.description);
        const IniDirectory dir;
        c.make(dir.iniFile);
        CHECK(ProfileFileRefusesReading(c.instead.empty() ? dir.iniFile : c.instead) == c.refuses);
    }
}
#endif

TEST_CASE("writing changes only the line of the key") {
    const WriteCase cases[] = {
        {"existing key rewritten in place", "[GRAPH]\nlogo1=a.jpg\nmode=1\nXPosition=5\n", "GRAPH",
         "mode", "0", "[GRAPH]\nlogo1=a.jpg\nmode=0\nXPosition=5\n"},
        {"rewrite keeps the file's spelling, drops blanks around equals", "[graph]\n  MODE = 1 \n",
         "GRAPH", "mode", "0", "[graph]\nMODE=0\n"},
        {"only the key of the named section changes",
         "loose line\n[Other]\nmode=7\n[GRAPH]\nmode=1\n[Next]\nmode=9\n", "GRAPH", "mode", "0",
         "loose line\n[Other]\nmode=7\n[GRAPH]\nmode=0\n[Next]\nmode=9\n"},
        {"first of repeated keys rewritten", "[GRAPH]\nmode=1\nmode=2\n", "GRAPH", "mode", "0",
         "[GRAPH]\nmode=0\nmode=2\n"},
        {"value written as given", "[GRAPH]\nlogo1=a.jpg\n", "GRAPH", "logo1", " \"b.jpg\" ",
         "[GRAPH]\nlogo1= \"b.jpg\" \n"},
        {"empty value leaves nothing after equals", "[FONT]\nstyle=fsBold\n", "FONT", "style", "",
         "[FONT]\nstyle=\n"},

        {"new key after the section's last non-blank line",
         "[GRAPH]\nlogo1=a\n; note\n\n[FONT]\nfont=x\n", "GRAPH", "mode", "1",
         "[GRAPH]\nlogo1=a\n; note\nmode=1\n\n[FONT]\nfont=x\n"},
        {"new key in an empty section follows its header", "[GRAPH]\n\n[FONT]\n", "GRAPH", "mode",
         "1", "[GRAPH]\nmode=1\n\n[FONT]\n"},
        {"new key in the last section, before trailing blank lines", "[GRAPH]\nlogo1=a\n\n\n",
         "GRAPH", "mode", "1", "[GRAPH]\nlogo1=a\nmode=1\n\n\n"},
        {"commented-out key is not rewritten", "[GRAPH]\n;mode=0\n", "GRAPH", "mode", "1",
         "[GRAPH]\n;mode=0\nmode=1\n"},

        {"new section at the end, after a blank line", "[GRAPH]\nmode=1\n", "FONT", "font", "Arial",
         "[GRAPH]\nmode=1\n\n[FONT]\nfont=Arial\n"},
        {"new section after a trailing blank line adds none", "[GRAPH]\nmode=1\n\n", "FONT", "font",
         "Arial", "[GRAPH]\nmode=1\n\n[FONT]\nfont=Arial\n"},
        {"new section in an empty file", "", "FONT", "font", "Arial",
         WithLineEndings("[FONT]\nfont=Arial\n", kNewFileLineEnding)},

        {"CRLF file stays CRLF", "[GRAPH]\r\nlogo1=a\r\n\r\n[FONT]\r\nfont=x\r\n", "GRAPH", "mode",
         "1", "[GRAPH]\r\nlogo1=a\r\nmode=1\r\n\r\n[FONT]\r\nfont=x\r\n"},
        {"CRLF file gets a CRLF section", "[GRAPH]\r\nmode=1\r\n", "FONT", "font", "Arial",
         "[GRAPH]\r\nmode=1\r\n\r\n[FONT]\r\nfont=Arial\r\n"},
        {"rewritten line keeps its own ending in a mixed file", "[GRAPH]\r\nmode=1\nlogo1=a\r\n",
         "GRAPH", "mode", "0", "[GRAPH]\r\nmode=0\nlogo1=a\r\n"},
        {"new line takes the ending most lines have", "[A]\r\nk=1\r\nj=2\n[B]\r\n", "A", "x", "3",
         "[A]\r\nk=1\r\nj=2\nx=3\r\n[B]\r\n"},

        {"no trailing newline: rewrite keeps it so", "[GRAPH]\nmode=1", "GRAPH", "mode", "0",
         "[GRAPH]\nmode=0"},
        {"no trailing newline: new key ends the last line first", "[GRAPH]\nmode=1", "GRAPH",
         "logo1", "a", "[GRAPH]\nmode=1\nlogo1=a\n"},
        {"no trailing newline: new section ends the last line first", "[GRAPH]\r\nmode=1", "FONT",
         "font", "Arial", "[GRAPH]\r\nmode=1\r\n\r\n[FONT]\r\nfont=Arial\r\n"},

        {"UTF-8 byte order mark kept", "\xEF\xBB\xBF[GRAPH]\nmode=1\n", "GRAPH", "mode", "0",
         "\xEF\xBB\xBF[GRAPH]\nmode=0\n"},
        {"UTF-16LE file stays UTF-16LE", Utf16LeFile(u"[GRAPH]\r\nmode=1\r\n"), "GRAPH", "mode",
         "0", Utf16LeFile(u"[GRAPH]\r\nmode=0\r\n")},
        {"UTF-16LE file gets its new section in UTF-16LE", Utf16LeFile(u"[GRAPH]\r\nmode=1\r\n"),
         "FONT", "font", "Ω", Utf16LeFile(u"[GRAPH]\r\nmode=1\r\n\r\n[FONT]\r\nfont=Ω\r\n")},
        {"UTF-16LE character outside the BMP written as a surrogate pair",
         Utf16LeFile(u"[GRAPH]\r\nlogo1=a\r\n"), "GRAPH", "logo1", "\xF0\x9F\x98\x80",
         Utf16LeFile(u"[GRAPH]\r\nlogo1=\U0001F600\r\n")},
        {"UTF-16LE lone surrogate and odd last byte kept",
         Utf16LeFile(u"[X]\r\nk=\xD800\r\n[GRAPH]\r\nmode=1\r\n") + "\x7F", "GRAPH", "mode", "0",
         Utf16LeFile(u"[X]\r\nk=\xD800\r\n[GRAPH]\r\nmode=0\r\n") + "\x7F"},
        {"bytes that are no UTF-8 go into UTF-16LE as U+FFFD",
         Utf16LeFile(u"[GRAPH]\r\nlogo1=a\r\n"), "GRAPH", "logo1", "b\xE9\xC0\x80",
         Utf16LeFile(u"[GRAPH]\r\nlogo1=b\xFFFD\xFFFD\xFFFD\r\n")},
        {"bytes that are no text kept", "\x01\0\xFF\n[GRAPH]\nmode=1\n\0"s, "GRAPH", "mode", "0",
         "\x01\0\xFF\n[GRAPH]\nmode=0\n\0"s},
        {"a file of one zero byte stays UTF-8", "\0"s, "GRAPH", "mode", "1",
         WithLineEndings("\0\n\n[GRAPH]\nmode=1\n"s, kNewFileLineEnding)},
        {"UTF-16BE file stays UTF-16BE, its mark kept", Utf16BeFile(u"[GRAPH]\r\nmode=1\r\n"),
         "FONT", "font", "Ω", Utf16BeFile(u"[GRAPH]\r\nmode=1\r\n\r\n[FONT]\r\nfont=Ω\r\n")},
        {"UTF-16BE odd last byte kept", Utf16BeFile(u"[GRAPH]\r\nmode=1\r\n") + "\x7F", "GRAPH",
         "mode", "0", Utf16BeFile(u"[GRAPH]\r\nmode=0\r\n") + "\x7F"},
        {"UTF-16LE without a mark gets none", Utf16Le(u"[GRAPH]\r\nmode=1\r\n"), "GRAPH",
         "XPosition", "3", Utf16Le(u"[GRAPH]\r\nmode=1\r\nXPosition=3\r\n")},
        {"UTF-16BE without a mark gets none", Utf16Be(u"[GRAPH]\nmode=1\n"), "GRAPH", "mode", "0",
         Utf16Be(u"[GRAPH]\nmode=0\n")},
        {"bare CR file stays bare CR, nothing after the key lost",
         "[GRAPH]\rXPosition=21\r; keep me\r", "GRAPH", "XPosition", "0",
         "[GRAPH]\rXPosition=0\r; keep me\r"},
        {"bare CR file gets a bare CR section", "[GRAPH]\rmode=1\r", "FONT", "font", "Arial",
         "[GRAPH]\rmode=1\r\r[FONT]\rfont=Arial\r"},
        {"bare CR in a UTF-16LE file", Utf16LeFile(u"[GRAPH]\rmode=1\r"), "GRAPH", "logo1", "a",
         Utf16LeFile(u"[GRAPH]\rmode=1\rlogo1=a\r")},
    };
    for (const WriteCase& row : cases) {
        CAPTURE(row.description);
        const IniDirectory dir;
        WriteBytes(dir.iniFile, row.before);
        StoreProfileString(dir.iniFile, row.section, row.key, row.value);
        CHECK(ReadBytes(dir.iniFile) == row.after);
        CHECK(EntryNames(dir.path) == std::vector<std::string>{"settings.ini"});
    }
}

TEST_CASE("a write creates a missing file") {
    const IniDirectory dir;
#ifndef _WIN32
    const mode_t savedMask = umask(022);
#endif
    StoreProfileString(dir.iniFile, "GRAPH", "mode", "1");
#ifndef _WIN32
    umask(savedMask);
#endif
    CHECK(ReadBytes(dir.iniFile) == WithLineEndings("[GRAPH]\nmode=1\n", kNewFileLineEnding));
#ifndef _WIN32
    // Like any new file: 0666 less the umask.
    struct stat status {};
    REQUIRE(stat(dir.iniFile.c_str(), &status) == 0);
    CHECK((status.st_mode & 0777) == mode_t{0644});
#endif
}

#ifndef _WIN32
TEST_CASE("a write keeps the file's permission bits") {
    const IniDirectory dir;
    WriteBytes(dir.iniFile, "[GRAPH]\nmode=1\n");
    REQUIRE(chmod(dir.iniFile.c_str(), 0640) == 0);
    struct stat before {};
    REQUIRE(stat(dir.iniFile.c_str(), &before) == 0);

    StoreProfileString(dir.iniFile, "GRAPH", "mode", "0");

    struct stat after {};
    REQUIRE(stat(dir.iniFile.c_str(), &after) == 0);
    CHECK_MESSAGE(after.st_ino != before.st_ino, "the file was rewritten in place, not replaced");
    CHECK((after.st_mode & 0777) == mode_t{0640});
    CHECK(ReadBytes(dir.iniFile) == "[GRAPH]\nmode=0\n");
}
#endif

TEST_CASE("a write through a symbolic link updates its target") {
    const IniDirectory dir;
    const auto target = dir.path / "kept-elsewhere.ini";
    WriteBytes(target, "[GRAPH]\nmode=1\n");
    std::error_code error;
    std::filesystem::create_symlink(target.filename(), dir.iniFile, error);
    if (error) {
        MESSAGE("skipped: this system cannot create symbolic links here");
        return;
    }

    StoreProfileString(dir.iniFile, "GRAPH", "mode", "0");

    CHECK(std::filesystem::is_symlink(dir.iniFile));
    CHECK(ReadBytes(target) == "[GRAPH]\nmode=0\n");
}

TEST_CASE("a refused write raises the error and changes nothing") {
    const std::pair<std::string, Refusal> cases[] = {
        {"read-only file", Refusal::ReadOnlyFile},
#ifndef _WIN32
        // Windows directories have no read-only mode bits, and Windows has no /proc.
        {"read-only directory", Refusal::ReadOnlyDirectory},
        {"directory under /proc", Refusal::DirectoryUnderProc},
#endif
        {"missing directory", Refusal::MissingDirectory},
        {"path names a directory", Refusal::Directory},
    };
    const std::string content = "[GRAPH]\nmode=1\n";
    for (const auto& [description, refusal] : cases) {
        const auto& descriptionShown = description;
        CAPTURE(descriptionShown);
        const IniDirectory dir;
        std::filesystem::path file = dir.iniFile;
        switch (refusal) {
        case Refusal::ReadOnlyFile:
            // As Windows' read-only attribute, no write bit refuses even root.
            WriteBytes(file, content);
            std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
            break;
        case Refusal::ReadOnlyDirectory:
#ifndef _WIN32
            if (RunsAsRoot()) {
                MESSAGE("skipped: root may create files in a read-only directory");
                continue;
            }
            WriteBytes(file, content);
            REQUIRE(chmod(dir.path.c_str(), 0555) == 0);
#endif
            break;
        case Refusal::MissingDirectory:
            file = dir.path / "missing" / "settings.ini";
            break;
        case Refusal::DirectoryUnderProc:
            if (!std::filesystem::is_directory("/proc/self")) {
                MESSAGE("skipped: no /proc file system here");
                continue;
            }
            file = "/proc/self/settings.ini";
            break;
        case Refusal::Directory:
            std::filesystem::create_directory(file);
            break;
        }
        // Where a temporary file would have been left behind.
        const auto watched =
            std::filesystem::is_directory(file.parent_path()) ? file.parent_path() : dir.path;
        const auto namesBefore = EntryNames(watched);

        const std::string message =
            RefusalOf([&] { StoreProfileString(file, "GRAPH", "mode", "0"); });

        CHECK(message == ExpectedRefusal(file));
        CHECK(EntryNames(watched) == namesBefore);
        if (std::filesystem::is_regular_file(file))
            CHECK(ReadBytes(file) == content);
    }
}

#ifndef _WIN32
TEST_CASE("an interrupted write keeps the old file") {
    const std::pair<std::string, std::string> cases[] = {
        {"UTF-8", "[GRAPH]\nlogo1=a.jpg\n"},
        {"UTF-16LE", Utf16LeFile(u"[GRAPH]\r\nlogo1=a.jpg\r\n")},
    };
    for (const auto& [description, content] : cases) {
        const auto& descriptionShown = description;
        CAPTURE(descriptionShown);
        const IniDirectory dir;
        WriteBytes(dir.iniFile, content);
        const std::string longValue(4096, 'b');
        std::string message;
        {
            // The new file cannot grow past the old one's size, as on a full disk.
            const FileSizeLimit limit(static_cast<rlim_t>(content.size()));
            message =
                RefusalOf([&] { StoreProfileString(dir.iniFile, "GRAPH", "logo1", longValue); });
        }
        CHECK(message == ExpectedRefusal(dir.iniFile));
        CHECK(ReadBytes(dir.iniFile) == content);
        CHECK(EntryNames(dir.path) == std::vector<std::string>{"settings.ini"});

        // Without the limit the same write succeeds: the limit alone made it fail.
        StoreProfileString(dir.iniFile, "GRAPH", "logo1", longValue);
        CHECK(ReadProfileString(dir.iniFile, "GRAPH", "logo1", kAbsent) == std::string(2047, 'b'));
    }
}
#endif

TEST_CASE("a write that would break the format is rejected") {
    const RejectCase cases[] = {
        {"closing bracket in section", "GR]APH", "mode", "1"},
        {"line break in section", "GR\nAPH", "mode", "1"},
        {"equals sign in key", "GRAPH", "mo=de", "1"},
        {"carriage return in key", "GRAPH", "mo\rde", "1"},
        {"empty key", "GRAPH", "", "1"},
        {"blank key", "GRAPH", "  ", "1"},
        {"key that reads as a header", "GRAPH", " [FONT]", "1"},
        {"line break in value", "GRAPH", "logo1", "a\n[FONT]"},
        {"carriage return in value", "GRAPH", "logo1", "a\r"},
        // The header of a new file holding one would read as UTF-16 the next time.
        {"zero byte in section", "\0GRAPH"s, "mode", "1"},
        {"zero byte in key", "GRAPH", "mo\0de"s, "1"},
    };
    const std::string content = "[GRAPH]\nlogo1=a.jpg\n";
    for (const RejectCase& row : cases) {
        CAPTURE(row.description);
        const IniDirectory dir;
        WriteBytes(dir.iniFile, content);
        CHECK_THROWS_AS(StoreProfileString(dir.iniFile, row.section, row.key, row.value),
                        std::invalid_argument);
        CHECK(ReadBytes(dir.iniFile) == content);
    }
}

#ifdef _WIN32
TEST_CASE("a file in the ANSI code page is read in it and written back in it") {
    if (GetACP() != 1252) {
        MESSAGE("the ANSI code page here is not Windows-1252: not tried");
        return;
    }
    IniDirectory dir;
    WriteBytes(dir.iniFile, "[GRAPH]\r\nlogo1=C:\\pics\\caf\xE9.jpg\r\n");
    CHECK(ReadProfileString(dir.iniFile, "GRAPH", "logo1", "") == "C:\\pics\\caf\xC3\xA9.jpg");
    StoreProfileString(dir.iniFile, "GRAPH", "mode", "0");
    CHECK(ReadBytes(dir.iniFile) == "[GRAPH]\r\nlogo1=C:\\pics\\caf\xE9.jpg\r\nmode=0\r\n");
    // A name the code page cannot hold: the whole file goes to UTF-8, nothing lost.
    StoreProfileString(dir.iniFile, "GRAPH", "logo2", "\xC5\x91.jpg");
    CHECK(ReadBytes(dir.iniFile) ==
          "[GRAPH]\r\nlogo1=C:\\pics\\caf\xC3\xA9.jpg\r\nmode=0\r\nlogo2=\xC5\x91.jpg\r\n");
    CHECK(ReadProfileString(dir.iniFile, "GRAPH", "logo1", "") == "C:\\pics\\caf\xC3\xA9.jpg");
    CHECK(ReadProfileString(dir.iniFile, "GRAPH", "logo2", "") == "\xC5\x91.jpg");
}
#endif
