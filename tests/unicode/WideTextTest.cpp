#include "unicode/WideText.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using namespace corvatine;

TEST_CASE("code points become UTF-16, those past U+FFFF as surrogate pairs") {
    struct Case {
        std::string name;
        std::u32string characters;
        std::wstring wide;
    };
    const std::vector<Case> cases{
        {"nothing", U"", L""},
        {"ASCII", U"41 C", L"41 C"},
        {"last code point of the basic plane", U"\uFFFF", std::wstring(1, wchar_t(0xFFFF))},
        {"first past it", U"\U00010000", std::wstring{wchar_t(0xD800), wchar_t(0xDC00)}},
        {"emoji between letters", U"a\U0001F600b",
         std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'}},
        {"highest code point", U"\U0010FFFF", std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}},
    };
    for (const Case& each : cases) {
        CAPTURE(each.name);
        CHECK(WideFromCodePoints(each.characters) == each.wide);
    }
}

TEST_CASE("UTF-8 goes to the W calls' UTF-16 and back, and the core's UTF-16 is the same") {
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    const std::wstring wide = WideFromUtf8(text);
    CHECK(wide ==
          std::wstring{L'c', L'a', L'f', wchar_t(0xE9), L' ', wchar_t(0xD83D), wchar_t(0xDE00)});
    CHECK(Utf8FromWide(wide) == text);
    CHECK(WideFromU16(U16FromWide(wide)) == wide);
    CHECK(U16FromWide(wide) == u"caf\u00E9 \U0001F600");
    CHECK(WideFromUtf8("\xFF") == std::wstring(1, wchar_t(0xFFFD)));
}
