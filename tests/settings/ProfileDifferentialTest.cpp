#include <doctest/doctest.h>

#include <optional>

#include "TestFiles.h"
#include "settings/ProfileFile.h"
#include "settings/ProfileInt.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The INI engine against the system's own profile functions: where both follow the same
// rules they must give the same strings; where they differ, the row says how and why.
using namespace corvatine;
using namespace corvatine::testing;

namespace {

constexpr char kAbsent[] = "<absent>";
constexpr int kDefaultInteger = -7;

/// `path` in the system's ANSI code page, as the A functions take it; the test stops when the
/// code page cannot name it.
std::string AnsiPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    BOOL lossy = FALSE;
    std::string ansi(wide.size() * 2, '\0');
    ansi.resize(static_cast<std::size_t>(WideCharToMultiByte(
        CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), ansi.data(),
        static_cast<int>(ansi.size()), nullptr, &lossy)));
    REQUIRE_FALSE(lossy);
    return ansi;
}

struct IniFile {
    /// The file in `folder` below the temporary directory.
    explicit IniFile(const std::filesystem::path& folder) {
        std::filesystem::create_directory(directory.path() / folder);
        path = directory.path() / folder / "settings.ini";
        ansiPath = AnsiPath(path);
    }

    TemporaryDirectory directory;
    std::filesystem::path path;
    /// The full path, as the ANSI functions take it; a relative one would name a file in
    /// the Windows directory.
    std::string ansiPath;
};

/// The folder the files of a test go in: the temporary directory itself, or a folder whose
/// name holds a letter outside ASCII, as a user's profile or temporary directory may
/// (C:\tëmp, C:\Users\José). Each test runs once with each.
std::filesystem::path FolderOfThisRun() {
    std::filesystem::path folder;
    SUBCASE("in the temporary directory") {}
    SUBCASE("in a folder named with an accented letter") { folder = u8"tëmp"; }
    return folder;
}

// Read as the program's callers read: through a buffer of 2048 bytes.
std::string SystemRead(const IniFile& file, const std::string& section, const std::string& key) {
    std::string buffer(2048, '\0');
    const DWORD length =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, buffer.data(),
                                 static_cast<DWORD>(buffer.size()), file.ansiPath.c_str());
    buffer.resize(length);
    return buffer;
}

void SystemWrite(const IniFile& file, const std::string& section, const std::string& key,
                 const std::string& value) {
    REQUIRE(WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                       file.ansiPath.c_str()));
    // Writes the system's cached copy out, as the program's close does.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.ansiPath.c_str());
}

/// UTF-8 text in the system's ANSI code page, as the A functions return it.
std::string InAnsiCodePage(std::string_view utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    std::string ansi(wide.size() * 2, '\0');
    ansi.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                            static_cast<int>(ansi.size()), nullptr, nullptr)));
    return ansi;
}

struct ReadCase {
    std::string description;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
    /// What the system gives instead, where its rules differ; nothing when it agrees.
    std::optional<std::string> systemGives = std::nullopt;
    std::string whyTheyDiffer = {};
};

struct IntegerCase {
    std::string text;
    int expected;
    std::optional<int> systemGives = std::nullopt;
    std::string whyTheyDiffer = {};
};

enum class Layout { Same, Differs };

struct WriteCase {
    std::string description;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    Layout layout;
    std::string whyTheyDiffer = {};
};

} // namespace

TEST_CASE("reads give the system's strings") {
    const std::string graph = "[GRAPH]\r\n";
    const ReadCase cases[] = {
        {"plain value", graph + "mode=0\r\n", "GRAPH", "mode", "0"},
        {"missing file", "", "GRAPH", "mode", kAbsent},
        {"missing section", "[FONT]\r\nmode=0\r\n", "GRAPH", "mode", kAbsent},
        {"missing key", graph + "logo1=a\r\n", "GRAPH", "mode", kAbsent},
        {"names match without case", "[graph]\r\nMoDe=0\r\n", "GRAPH", "mode", "0"},
        {"blanks around names and value", "  [ GRAPH ]  \r\n \t mode \t=  0 \t \r\n", "GRAPH",
         "mode", "0"},
        {"text after the closing bracket", "[GRAPH] main part\r\nmode=0\r\n", "GRAPH", "mode", "0"},
        {"key of a later section is absent", graph + "logo1=a\r\n[FONT]\r\nmode=1\r\n", "GRAPH",
         "mode", kAbsent},
        {"line before any section belongs to none", "mode=0\r\n" + graph, "GRAPH", "mode", kAbsent},
        {"header without closing bracket", "[GRAPH\r\nmode=0\r\n", "GRAPH", "mode", kAbsent},
        {"line without equals sign", "[FONT]\r\nstyle\r\n", "FONT", "style", kAbsent},
        {"commented-out key", graph + ";mode=0\r\n", "GRAPH", "mode", kAbsent},
        {"first of repeated keys", graph + "mode=1\r\nmode=2\r\n", "GRAPH", "mode", "1"},
        {"first of repeated sections", graph + "mode=1\r\n" + graph + "mode=2\r\n", "GRAPH", "mode",
         "1"},
        {"key only in a repeated section", graph + "mode=1\r\n" + graph + "logo1=a\r\n", "GRAPH",
         "logo1", kAbsent},
        {"key with an inner blank", graph + "my key=1\r\n", "GRAPH", "my key", "1"},
        {"present but empty", "[FONT]\r\nstyle=\r\n", "FONT", "style", ""},
        {"only blanks", "[FONT]\r\nstyle= \t \r\n", "FONT", "style", ""},
        {"empty quotes", "[FONT]\r\nstyle=\"\"\r\n", "FONT", "style", ""},
        {"double quotes stripped, inner blanks kept", graph + "logo1=\" my back.jpg \"\r\n",
         "GRAPH", "logo1", " my back.jpg "},
        {"single quotes stripped", graph + "logo1='a.jpg'\r\n", "GRAPH", "logo1", "a.jpg"},
        {"one pair of quotes only", graph + "logo1=\"\"a\"\"\r\n", "GRAPH", "logo1", "\"a\""},
        {"unmatched quotes kept", graph + "logo1=\"a'\r\n", "GRAPH", "logo1", "\"a'"},
        {"lone quote kept", graph + "logo1=\"\r\n", "GRAPH", "logo1", "\""},
        {"later equals signs belong to the value", graph + "logo1=a=b\r\n", "GRAPH", "logo1",
         "a=b"},
        {"LF line endings", "[GRAPH]\nlogo1=a.jpg\nmode=0\n", "GRAPH", "mode", "0"},
        {"no newline at the end", graph + "mode=0", "GRAPH", "mode", "0"},
        {"2047 characters kept whole", graph + "logo1=" + Repeated("a", 2047), "GRAPH", "logo1",
         Repeated("a", 2047)},
        {"cut to 2047 characters", graph + "logo1=" + Repeated("a", 2048), "GRAPH", "logo1",
         Repeated("a", 2047)},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + graph + "mode=0\r\n", "GRAPH", "mode", "0"},
        {"UTF-8 byte order mark, value outside ASCII", "\xEF\xBB\xBF" + graph + "logo1=été\r\n",
         "GRAPH", "logo1", "été", InAnsiCodePage("été"),
         "the A function answers in the ANSI code page, the engine in UTF-8"},
        {"UTF-16LE byte order mark", Utf16LeFile(u"[GRAPH]\r\nmode=0\r\n"), "GRAPH", "mode", "0"},
        {"UTF-16LE, quoted value", Utf16LeFile(u"[GRAPH]\r\nlogo1=\"a b\"\r\n"), "GRAPH", "logo1",
         "a b"},
        {"UTF-16LE, value outside ASCII", Utf16LeFile(u"[GRAPH]\r\nlogo1=été\r\n"), "GRAPH",
         "logo1", "été", InAnsiCodePage("été"),
         "the A function answers in the ANSI code page, the engine in UTF-8"},
        {"UTF-16LE without its byte order mark", Utf16Le(u"[GRAPH]\r\nmode=0\r\n"), "GRAPH", "mode",
         "0", std::string(kAbsent),
         "the system reads a file without a byte-order mark as ANSI text; the engine knows UTF-16 "
         "by the zero byte beside its first character"},
        {"UTF-16BE byte order mark", Utf16BeFile(u"[GRAPH]\r\nmode=0\r\n"), "GRAPH", "mode", "0"},
        {"bare CR line ends", "[GRAPH]\rXPosition=21\r; keep me\r", "GRAPH", "XPosition", "21"},
    };
    const std::filesystem::path folder = FolderOfThisRun();
    for (const ReadCase& row : cases) {
        CAPTURE(row.description);
        CAPTURE(row.whyTheyDiffer);
        const IniFile file(folder);
        if (!row.content.empty())
            WriteBytes(file.path, row.content);

        CHECK(ReadProfileString(file.path, row.section, row.key, kAbsent) == row.expected);
        CHECK(SystemRead(file, row.section, row.key) == row.systemGives.value_or(row.expected));
    }
}

TEST_CASE("integers follow ReadInteger, where the system takes leading digits") {
    const std::string leadingDigits =
        "the system takes the leading decimal digits and drops the rest";
    const std::string noHex = "the system reads only a lower-case 0x prefix as hexadecimal";
    const std::string wraps = "the system wraps a number past 32 bits instead of rejecting it";
    const IntegerCase cases[] = {
        {"300", 300},
        {"007", 7},
        {"+5", 5},
        {"-5", -5},
        {"2147483647", 2147483647},
        {" 12", 12},
        {"12 ", 12},
        {"0xFF", 255},
        {"", kDefaultInteger},
        {"2147483648", kDefaultInteger, -2147483647 - 1, wraps},
        {"-2147483649", kDefaultInteger, 2147483647, wraps},
        {"99999999999", kDefaultInteger, 1215752191, wraps},
        {"1.5", kDefaultInteger, 1, leadingDigits},
        {"12a", kDefaultInteger, 12, leadingDigits},
        {"true", kDefaultInteger, 0, leadingDigits},
        {"-", kDefaultInteger, 0, leadingDigits},
        {"$1", 1, 0, noHex},
        {"0XFF", 255, 0, noHex},
        {"xFF", 255, 0, noHex},
        {"$FFFFFFFF", -1, 0, noHex},
        {"0x", kDefaultInteger, 0, noHex},
    };
    const std::filesystem::path folder = FolderOfThisRun();
    for (const IntegerCase& row : cases) {
        CAPTURE(row.text);
        CAPTURE(row.whyTheyDiffer);
        const IniFile file(folder);
        WriteBytes(file.path, "[GRAPH]\r\nmode=" + row.text + "\r\n");

        CHECK(ProfileStrToInt(ReadProfileString(file.path, "GRAPH", "mode", ""), kDefaultInteger) ==
              row.expected);
        CHECK(static_cast<int>(
                  GetPrivateProfileIntA("GRAPH", "mode", kDefaultInteger, file.ansiPath.c_str())) ==
              row.systemGives.value_or(row.expected));
    }
}

TEST_CASE("writes leave files that read the same") {
    const std::string rewritten = "the system rewrites the file whole: no blank lines, CRLF";
    const WriteCase cases[] = {
        {"existing key rewritten in place", "[GRAPH]\r\nlogo1=a.jpg\r\nmode=1\r\nXPosition=5\r\n",
         "GRAPH", "mode", "0", Layout::Same},
        {"rewrite keeps the file's spelling", "[graph]\r\nMODE=1\r\n", "GRAPH", "mode", "0",
         Layout::Same},
        {"only the key of the named section changes",
         "loose line\r\n[Other]\r\nmode=7\r\n[GRAPH]\r\nmode=1\r\n[Next]\r\nmode=9\r\n", "GRAPH",
         "mode", "0", Layout::Same},
        {"first of repeated keys rewritten", "[GRAPH]\r\nmode=1\r\nmode=2\r\n", "GRAPH", "mode",
         "0", Layout::Same},
        {"empty value leaves nothing after equals", "[FONT]\r\nstyle=fsBold\r\n", "FONT", "style",
         "", Layout::Same},
        {"comments kept", "; my settings\r\n[GRAPH]\r\n;mode=0\r\nmode=1\r\n", "GRAPH", "mode", "0",
         Layout::Same},
        {"new key in a section", "[GRAPH]\r\nlogo1=a\r\n[FONT]\r\nfont=x\r\n", "GRAPH", "mode", "1",
         Layout::Same},
        {"UTF-8 byte order mark kept", "\xEF\xBB\xBF[GRAPH]\r\nmode=1\r\n", "GRAPH", "mode", "0",
         Layout::Same},
        {"UTF-16LE file stays UTF-16LE", Utf16LeFile(u"[GRAPH]\r\nmode=1\r\n"), "GRAPH", "mode",
         "0", Layout::Same},
        {"blanks around equals dropped", "[graph]\r\n  MODE = 1 \r\n", "GRAPH", "mode", "0",
         Layout::Same},
        {"new section in an empty file", "", "FONT", "font", "Arial", Layout::Same},

        {"value written as given", "[GRAPH]\r\nlogo1=a.jpg\r\n", "GRAPH", "logo1", " \"b.jpg\" ",
         Layout::Differs, "the system drops the value's leading blanks"},
        {"new key after a blank line", "[GRAPH]\r\nlogo1=a\r\n; note\r\n\r\n[FONT]\r\nfont=x\r\n",
         "GRAPH", "mode", "1", Layout::Differs, rewritten},
        {"new section at the end", "[GRAPH]\r\nmode=1\r\n", "FONT", "font", "Arial",
         Layout::Differs, rewritten},
        {"LF file", "[GRAPH]\nlogo1=a\n\n[FONT]\nfont=x\n", "GRAPH", "mode", "1", Layout::Differs,
         rewritten},
        {"no newline at the end", "[GRAPH]\r\nmode=1", "GRAPH", "mode", "0", Layout::Differs,
         rewritten},
        {"UTF-16LE file gets a new section", Utf16LeFile(u"[GRAPH]\r\nmode=1\r\n"), "FONT", "font",
         "Arial", Layout::Differs, rewritten},
    };
    const std::pair<std::string, std::string> probes[] = {
        {"GRAPH", "mode"}, {"GRAPH", "logo1"}, {"GRAPH", "XPosition"}, {"FONT", "font"},
        {"FONT", "style"}, {"Other", "mode"},  {"Next", "mode"},
    };
    const std::filesystem::path folder = FolderOfThisRun();
    for (const WriteCase& row : cases) {
        CAPTURE(row.description);
        CAPTURE(row.whyTheyDiffer);
        const IniFile ours(folder);
        const IniFile theirs(folder);
        if (!row.before.empty()) {
            WriteBytes(ours.path, row.before);
            WriteBytes(theirs.path, row.before);
        }

        StoreProfileString(ours.path, row.section, row.key, row.value);
        SystemWrite(theirs, row.section, row.key, row.value);

        if (row.layout == Layout::Same)
            CHECK(ReadBytes(ours.path) == ReadBytes(theirs.path));
        else
            CHECK(ReadBytes(ours.path) != ReadBytes(theirs.path));
        for (const auto& [section, key] : probes) {
            CAPTURE(key);
            const std::string expected = SystemRead(theirs, section, key);
            CHECK(SystemRead(ours, section, key) == expected);
            CHECK(ReadProfileString(ours.path, section, key, kAbsent) == expected);
            CHECK(ReadProfileString(theirs.path, section, key, kAbsent) == expected);
        }
    }
}
