#include "shared/FormRules.h"
#include "shared/FittedSize.h"
#include "shared/FormSettings.h"

#include <doctest/doctest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace corvatine;

TEST_CASE("an X or Y box's text counts as its number, or as the minimum") {
    struct Case {
        std::u16string text;
        int counted;
    };
    const std::vector<Case> cases{{u"42", 42},        {u" 7 ", 7},
                                  {u"+9", 9},         {u"-3", -3},
                                  {u"300", 300},      {u"\u00A012\u3000", 12},
                                  {u"", 5},           {u"-", 5},
                                  {u"1 2", 5},        {u"12a", 5},
                                  {u"0x10", 5},       {u"2147483647", 2147483647},
                                  {u"2147483648", 5}, {u"-2147483648", -2147483647 - 1},
                                  {u"\u0663", 5}};
    for (const Case& c : cases) {
        CAPTURE(std::string(c.text.begin(), c.text.end()));
        CHECK(SpinEditValue(c.text, 5) == c.counted);
    }
}

TEST_CASE("the whole frame is centred on the desktop, never off its top-left") {
    CHECK(CentredFramePlace({0, 0, 1280, 800}, 186, 345) == std::pair{547, 227});
    CHECK(CentredFramePlace({-1920, 0, 3200, 1080}, 200, 100) == std::pair{0, 490});
    CHECK(CentredFramePlace({100, 50, 150, 300}, 186, 345) == std::pair{82, 28});
    CHECK(CentredFramePlace({0, 0, 100, 100}, 186, 345) == std::pair{0, 0});
}

TEST_CASE("the font list is Default and each family once, sorted regardless of case") {
    const auto lessIgnoringCase = [](const std::string& a, const std::string& b) {
        const auto lower = [](std::string s) {
            for (char& c : s) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            return s;
        };
        return lower(a) < lower(b);
    };
    const std::vector<std::string> installed{"Courier", "Courier", "arial", "Zapf", "DejaVu Sans"};
    CHECK(FontList(installed, std::string("Default"), lessIgnoringCase) ==
          std::vector<std::string>{"arial", "Courier", "Default", "DejaVu Sans", "Zapf"});
    CHECK(FontList(std::vector<std::string>{}, std::string("Default"), lessIgnoringCase) ==
          std::vector<std::string>{"Default"});
}

TEST_CASE("the close lets go of the run's state whether or not the save succeeds") {
    int released = 0;
    SaveThenRelease([] {}, [&] { ++released; });
    CHECK(released == 1);
    CHECK_THROWS_WITH_AS(
        SaveThenRelease([] { throw SettingsError("Unable to write to x"); }, [&] { ++released; }),
        "Unable to write to x", SettingsError);
    CHECK(released == 2);
}

TEST_CASE("a text is drawn as large as fits, and every time of its format fits alike") {
    for (const int limit : {0, 1, 7, 31, 43, 60}) {
        CAPTURE(limit);
        CHECK(LargestFittingSize(43, [limit](int size) { return size <= limit; }) ==
              std::clamp(limit, 1, 43));
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::vector<std::string> alike = WithEachDigit(std::string("9:05:03 PM"), isDigit);
    REQUIRE(alike.size() == 10);
    CHECK(alike.front() == "0:00:00 PM");
    CHECK(alike[7] == "7:77:77 PM");
    CHECK(WithEachDigit(std::string("10:05:03"), isDigit).front() ==
          WithEachDigit(std::string("23:59:59"), isDigit).front());
}
