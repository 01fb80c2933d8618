/*
 * Runs ProfileStrToInt over a table of texts, decimal rows first and hexadecimal rows after them.
 * A row that expects kDefault states that the text is refused; any other number is the value it
 * must convert to.
 */
#include <doctest/doctest.h>

#include "settings/ProfileInt.h"

#include <string>
#include <string_view>

using corvatine::ProfileStrToInt;

namespace {

// Differs from every number the rows expect, so a wrongly accepted text shows.
constexpr int kDefault = -7;

struct IntCase {
    std::string description;
    // A view suffices: the rows are built from string literals, which outlive the table.
    std::string_view text;
    int expected;
};

} // namespace

TEST_CASE("profile text converts to an integer as ReadInteger does") {
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so
    // negating that literal would start from a wider type.
    const IntCase cases[] = {
        {"decimal", "300", 300},
        {"zero", "0", 0},
        {"leading zeros", "007", 7},
        {"plus sign", "+5", 5},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", int(-2147483647 - 1)},
        {"one past largest", "2147483648", kDefault},
        {"one past smallest", "-2147483649", kDefault},
        {"far past 64 bits", "99999999999999999999999", kDefault},
        {"leading spaces", " 12", 12},
        {"leading tab", "\t12", kDefault},
        {"trailing space", "12 ", kDefault},
        {"decimal point", "1.5", kDefault},
        {"empty", "", kDefault},
        {"only spaces", "   ", kDefault},
        {"word", "true", kDefault},
        {"lone minus", "-", kDefault},
        {"digits then letter", "12a", kDefault},

        {"dollar hex", "$1", 1},
        {"0x hex", "0xFF", 255},
        {"0X hex", "0XFF", 255},
        {"x hex", "xFF", 255},
        {"X hex, lower-case digits", "X1a", 26},
        {"0x after spaces", "  0x10", 16},
        {"eight F digits are -1", "$FFFFFFFF", -1},
        {"sign bit pattern", "$80000000", int(-2147483647 - 1)},
        {"leading zeros not counted", "$0000000FF", 255},
        {"nine significant digits", "$123456789", kDefault},
        {"lone dollar", "$", kDefault},
        {"lone 0x", "0x", kDefault},
        {"not a hex digit", "$FG", kDefault},
        {"sign before dollar", "-$1", kDefault},
        {"sign after dollar", "$-1", kDefault},
    };
    // CHECK records a failure and goes on, so one run tries every row, and the captured
    // description tells which one failed.
    for (const IntCase& row : cases) {
        CAPTURE(row.description);
        CHECK(ProfileStrToInt(row.text, kDefault) == row.expected);
    }
}
