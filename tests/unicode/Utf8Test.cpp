#include "unicode/Utf8.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using namespace corvatine;

TEST_CASE("a well-formed UTF-8 sequence decodes to its code point; anything else to none") {
    struct Case {
        std::string name;
        std::string text;
        std::size_t pos;
        char32_t codePoint;
        std::size_t length;
    };
    const std::vector<Case> cases{
        {"ASCII", "A", 0, U'A', 1},
        {"NUL", std::string(1, '\0'), 0, 0, 1},
        {"two-byte sequence", "\xC2\xB0", 0, 0xB0, 2},
        {"three-byte sequence", "\xE2\x82\xAC", 0, 0x20AC, 3},
        {"four-byte sequence", "\xF0\x9F\x98\x80", 0, 0x1F600, 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
        {"sequence after others", "ab\xC3\xA9", 2, 0xE9, 2},
        {"only its own bytes", "\xC3\xA9\xC3\xA9", 0, 0xE9, 2},
        {"overlong two-byte form", "\xC0\x80", 0, 0, 0},
        {"overlong three-byte form", "\xE0\x80\x80", 0, 0, 0},
        {"overlong four-byte form", "\xF0\x80\x80\x80", 0, 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
        {"lead byte past any sequence", "\xF8\x88\x80\x80\x80", 0, 0, 0},
        {"cut short by the end", "\xE2\x82", 0, 0, 0},
        {"cut short by ASCII",
         "\xC3"
         "A",
         0, 0, 0},
        {"stray continuation byte", "\x80", 0, 0, 0},
        {"Windows-1252 byte",
         "41 \xB0"
         "C",
         3, 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const Utf8Sequence decoded = DecodeUtf8(c.text, c.pos);
        CHECK(decoded.length == c.length);
        CHECK(decoded.codePoint == c.codePoint);
    }
}

TEST_CASE("a surrogate's number decodes when surrogates are kept, and nothing else changes") {
    CHECK(DecodeUtf8("\xED\xA0\x80", 0, Surrogates::Kept).codePoint == 0xD800);
    CHECK(DecodeUtf8("\xED\xBF\xBF", 0, Surrogates::Kept).codePoint == 0xDFFF);
    CHECK(DecodeUtf8("\xED\xBF\xBF", 0, Surrogates::Kept).length == 3);
    CHECK(DecodeUtf8("\xE0\x80\x80", 0, Surrogates::Kept).length == 0);
    CHECK(DecodeUtf8("\xF4\x90\x80\x80", 0, Surrogates::Kept).length == 0);
}

TEST_CASE("a code point is appended as its shortest UTF-8 sequence") {
    std::string text;
    for (const char32_t codePoint : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
        AppendUtf8(text, codePoint);
    }
    AppendUtf8(text, 0xDC00);
    CHECK(text == "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xB0\x80");
}

TEST_CASE("UTF-16LE becomes UTF-8; a lone surrogate is kept or replaced as asked") {
    using namespace std::string_literals;
    const std::string pair = "\x3D\xD8\x00\xDE"s;
    CHECK(Utf16LeToUtf8("A\0\xE9\0"s + pair + "x", Surrogates::Rejected) ==
          "A\xC3\xA9\xF0\x9F\x98\x80");
    const std::string lone = "\x00\xDC"
                             "A\0\x3D\xD8"s;
    CHECK(Utf16LeToUtf8(lone, Surrogates::Kept) == "\xED\xB0\x80"
                                                   "A\xED\xA0\xBD");
    CHECK(Utf16LeToUtf8(lone, Surrogates::Rejected) == "\xEF\xBF\xBD"
                                                       "A\xEF\xBF\xBD");
}

TEST_CASE("UTF-8 becomes UTF-16LE; a kept lone surrogate comes back as its unit") {
    using namespace std::string_literals;
    const std::string units = "A\0\xE9\0\x3D\xD8\x00\xDE\x00\xDC"
                              "B\0\x3D\xD8"s;
    CHECK(Utf8ToUtf16Le(Utf16LeToUtf8(units, Surrogates::Kept)) == units);
    CHECK(Utf8ToUtf16Le("a\xFF"
                        "b\xC3") == "a\0\xFD\xFF"
                                    "b\0\xFD\xFF"s);
}
