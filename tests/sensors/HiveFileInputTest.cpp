// Files at the hive file's path that could hang, slow or garble the readings, each in its
// smallest form.
#include "sensors/HiveFile.h"
#include "sensors/SensorFeed.h"

#include "../TemporaryDirectory.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvatine;

namespace {

// The text ends with the key line and its line break, so a test appends value lines straight after
// it and they land in the sensor key.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n";

class ScratchDirectory {
public:
    std::filesystem::path Hive() const { return directory_.path() / "HKEY_CURRENT_USER.reg"; }

    /// Replaces the hive the way the publishing program does: a new file renamed over it.
    void Publish(const std::string& bytes) const {
        // The new file lies in the same directory as the hive, so the rename stays within one file
        // system and replaces the old hive in one step.
        const std::filesystem::path next = directory_.path() / "next.reg";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the rename. A named stream could still hold the bytes in its buffer at
        // that point.
        std::ofstream(next, std::ios::binary | std::ios::trunc) << bytes;
        std::filesystem::rename(next, Hive());
    }

private:
    testing::TemporaryDirectory directory_;
};

// An empty result does not tell a key that failed to open from one without values, which is why
// the pipe test also asks IsKeyOpen.
std::vector<std::string> ListSensorNames(RegistryReader& key) {
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    return names;
}

// Returns the data with its terminating zero, so expected strings must carry one too. The REQUIREs
// end the test case before a null pointer could be dereferenced.
std::string StringData(const std::vector<HiveKey>& keys, const std::string& name) {
    const HiveKey* key = FindHiveKey(keys, kSensorKeyPath);
    REQUIRE(key != nullptr);
    const HiveValue* value = FindHiveValue(*key, name);
    REQUIRE(value != nullptr);
    return std::string(value->data.begin(), value->data.end());
}

} // namespace

TEST_CASE("a hive path that is no regular file counts as no file, without waiting") {
    ScratchDirectory directory;
    // A named pipe with no writer: opening it for reading without O_NONBLOCK never returns.
    REQUIRE(::mkfifo(directory.Hive().c_str(), 0600) == 0);
    RegistryReader key(std::make_unique<HiveFileRegistry>(directory.Hive()));
    CHECK(ListSensorNames(key).empty());
    CHECK_FALSE(key.IsKeyOpen());
}

TEST_CASE("a hive file past the size bound is not read, and one within it is") {
    ScratchDirectory directory;
    const std::string hive = std::string(kHeader) + "\"Value.TCPU\"=\"40\"\r\n";
    struct Case {
        std::int64_t size;
        bool read;
    };
    // The two sizes lie on either side of the bound: exactly kMaxHiveFileBytes is still read, one
    // byte more is not.
    for (const Case& sized : {Case{kMaxHiveFileBytes, true}, Case{kMaxHiveFileBytes + 1, false}}) {
        CAPTURE(sized.size);
        // Publishing again in each round puts a short file in place before it is extended, and the
        // reader below is new as well, so the second size owes nothing to the first.
        directory.Publish(hive);
        // Blank lines to the size wanted, without writing them: the file is sparse.
        std::filesystem::resize_file(directory.Hive(), static_cast<std::uintmax_t>(sized.size));
        RegistryReader key(std::make_unique<HiveFileRegistry>(directory.Hive()));
        CHECK(ListSensorNames(key) ==
              (sized.read ? std::vector<std::string>{"Value.TCPU"} : std::vector<std::string>{}));
    }
}

TEST_CASE("one walk over the readings sees one file; the next walk sees the new one") {
    ScratchDirectory directory;
    const auto hiveOf = [](const std::string& first, const std::string& second) {
        return std::string(kHeader) + "\"Value.TCPU\"=\"" + first + "\"\r\n" + "\"Value.TGPU\"=\"" +
               second + "\"\r\n";
    };
    directory.Publish(hiveOf("40", "50"));
    RegistryReader key(std::make_unique<HiveFileRegistry>(directory.Hive()));
    REQUIRE(ListSensorNames(key) == std::vector<std::string>{"Value.TCPU", "Value.TGPU"});
    // Captures the reader by reference: the calls must share one reader, since the outcome depends
    // on which names it was asked for before.
    const auto line = [&key](const std::string& name) {
        return FormatSensorLine(key, name, true, ' ');
    };

    CHECK(line("Value.TCPU") == "TCPU      40");
    directory.Publish(hiveOf("41", "51"));
    // TGPU comes after TCPU in the listed order, so this call continues the walk begun above and
    // still gives 50, although the file now holds 51.
    CHECK(line("Value.TGPU") == "TGPU      50");

    // Starting over, from the first name or from the same one again, looks at the file.
    CHECK(line("Value.TCPU") == "TCPU      41");
    CHECK(line("Value.TGPU") == "TGPU      51");
    directory.Publish(hiveOf("42", "52"));
    // TGPU was also the last name asked for, so asking again begins a new walk and finds 52.
    CHECK(line("Value.TGPU") == "TGPU      52");
    // A name that was never listed is looked up in the file as it is now.
    directory.Publish(hiveOf("43", "53") + "\"Value.FCPU\"=\"900\"\r\n");
    CHECK(line("Value.FCPU") == "FCPU     900");
}

TEST_CASE("ten thousand values are each found by name, in any case") {
    std::string hive = kHeader;
    constexpr int kValues = 10000;
    for (int i = 0; i < kValues; ++i) {
        hive += "\"Value.T" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\r\n";
    }
    // Differs from the first value in case alone, so it replaces that value's data instead of
    // adding an entry: the count stays at 10000, and the first spelling and position remain.
    hive += "\"VALUE.T0\"=\"again\"\r\n";
    const std::vector<HiveKey> keys = ParseHiveFile(hive);
    const HiveKey* key = FindHiveKey(keys, kSensorKeyPath);
    REQUIRE(key != nullptr);
    REQUIRE(key->values.size() == kValues);
    CHECK(key->values.front().name == "Value.T0");
    // The explicit length keeps the terminating zero, five letters and one zero making 6; without
    // it the string would end before the zero.
    CHECK(StringData(keys, "value.t0") == std::string("again\0", 6));
    CHECK(StringData(keys, "Value.T9999") == std::string("9999\0", 5));
    // The loop stops at T9999. Value.T1000 does exist, so a lookup that matched on a prefix would
    // be caught here.
    CHECK(FindHiveValue(*key, "Value.T10000") == nullptr);
}

TEST_CASE("a REGEDIT4 file is read in Windows-1252, a version 5 file in UTF-8") {
    struct Case {
        std::string name;
        std::string file;
        std::string expected;
    };
    // Octal escapes where a letter follows, which a hex escape would swallow.
    const std::string ansiKey =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n";
    // Byte 0xB0 is U+00B0 in Windows-1252 and becomes C2 B0 in UTF-8. Byte 0x80 is U+20AC there,
    // giving E2 82 AC, where Latin-1 would give C2 80. The hex(1) data brings its own zero, and
    // the comparison below expects no second one.
    const std::vector<Case> cases{
        {"degree sign", ansiKey + "\"Value.TCPU\"=\"41 \260C\"\r\n", "41 \302\260C"},
        {"euro sign from the 0x80 row", ansiKey + "\"Value.TCPU\"=\"\x80\"\r\n", "\xE2\x82\xAC"},
        {"hex(1) string in the file's code page", ansiKey + "\"Value.TCPU\"=hex(1):b0,43,00\r\n",
         "\302\260C"},
        {"REGEDIT4 marked as UTF-8 stays UTF-8",
         "\xEF\xBB\xBF" + ansiKey + "\"Value.TCPU\"=\"\xC2\xB0\"\r\n", "\xC2\xB0"},
        {"version 5 keeps its bytes", std::string(kHeader) + "\"Value.TCPU\"=\"\xB0\"\r\n", "\xB0"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(StringData(ParseHiveFile(c.file), "Value.TCPU") == c.expected + '\0');
    }
}

TEST_CASE("the line rule counts a well-formed UTF-8 sequence as one character, each other "
          "byte as one") {
    struct Case {
        std::string name;
        std::string text;
        std::size_t characters;
    };
    // A malformed sequence counts byte by byte: E2 announces three bytes but one follows, so the
    // count is 2. F4 90 80 80 would decode to U+110000, one past the last code point, and counts
    // as 4.
    const std::vector<Case> cases{
        {"ASCII", "41 C", 4},
        {"two-byte sequence", "41 \302\260C", 5},
        {"four-byte sequence", "\xF0\x9F\x98\x80", 1},
        {"lone Windows-1252 byte", "41 \260C", 5},
        {"lead byte cut short", "\xE2\x82", 2},
        {"lead byte followed by ASCII", "\303A", 2},
        {"overlong form", "\xC0\x80", 2},
        {"overlong three-byte form", "\xE0\x80\x80", 3},
        {"surrogate", "\xED\xA0\x80", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
        {"stray continuation bytes", "\x80\x80", 2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(CountCharacters(c.text) == c.characters);
    }
}

TEST_CASE("a reading with bytes that are no UTF-8 is padded to the line width") {
    ScratchDirectory directory;
    // The version 5 header matters: under REGEDIT4 the lone 0xB0 and 0xE9 bytes would be converted
    // to UTF-8 and the lines would hold none of them.
    directory.Publish(std::string(kHeader) + "\"Value.TCPU\"=\"41 \260C\"\r\n" +
                      "\"Value.\xE9t\xE9\"=\"1\"\r\n");
    RegistryReader key(std::make_unique<HiveFileRegistry>(directory.Hive()));
    REQUIRE(ListSensorNames(key).size() == 2);
    // The fill character '[' sets the padding apart from the space inside the reading. The line is
    // 12 characters wide: 4 for the name, 3 of fill and 5 for the reading, its lone byte counting
    // as one.
    CHECK(FormatSensorLine(key, "Value.TCPU", true, '[') == "TCPU[[[41 \260C");
    // Without the name, the fill takes over its 4 places: 7 + 5 is 12 again.
    CHECK(FormatSensorLine(key, "Value.TCPU", false, '[') == "[[[[[[[41 \260C");
    // Stray bytes in the name count singly as well: 3 + 8 + 1 = 12.
    CHECK(FormatSensorLine(key, "Value.\xE9t\xE9", true, '[') == "\xE9t\xE9[[[[[[[[1");
}
