#include "unicode/Uppercase.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using namespace corvatine;

TEST_CASE("a character is matched by its simple uppercase mapping") {
    struct Case {
        std::string name;
        char32_t character;
        char32_t uppercase;
    };
    const std::vector<Case> cases{
        {"ASCII letter", U'a', U'A'},
        {"ASCII capital", U'Q', U'Q'},
        {"ASCII digit", U'7', U'7'},
        {"Latin-1 letter", U'\u00E4', U'\u00C4'},
        {"Latin-1 capital", U'\u00C4', U'\u00C4'},
        {"y with diaeresis, whose capital lies in Latin Extended-A", U'\u00FF', U'\u0178'},
        {"sharp s, which has no one-letter capital", U'\u00DF', U'\u00DF'},
        {"dz digraph, small", U'\u01C6', U'\u01C4'},
        {"dz digraph, title case", U'\u01C5', U'\u01C4'},
        {"Greek final sigma", U'\u03C2', U'\u03A3'},
        {"Cyrillic", U'\u0436', U'\u0416'},
        {"Georgian", U'\u10D0', U'\u1C90'},
        {"fullwidth Latin", U'\uFF41', U'\uFF21'},
        {"last mapped in the plane", U'\uFF5A', U'\uFF3A'},
        {"CJK", U'\u4E2D', U'\u4E2D'},
        {"outside the plane: its own", U'\U00010428', U'\U00010428'},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(SimpleUppercase(c.character) == c.uppercase);
    }
}
