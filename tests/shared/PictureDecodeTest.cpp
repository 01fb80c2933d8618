#include "TemporaryDirectory.h"
#include "picture/JpegDecoder.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace corvatine;
using corvatine::testing::TemporaryDirectory;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(CORVATINE_TEST_DATA) / "jpeg";

/// A path as the decoder takes it: UTF-8 (on Linux, the bytes of the name, which are UTF-8 here).
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Near(Pixel32 pixel, unsigned red, unsigned green, unsigned blue) {
    const auto close = [](unsigned a, unsigned b) { return std::abs(int(a) - int(b)) <= 3; };
    return (pixel >> 24) == 0xFF && close((pixel >> 16) & 0xFF, red) &&
           close((pixel >> 8) & 0xFF, green) && close(pixel & 0xFF, blue);
}

} // namespace

TEST_CASE("a picture that cannot be decoded gives the same text on every system") {
    TemporaryDirectory directory;
    struct Case {
        std::string name;     // UTF-8, in the temporary directory
        const char* contents; // nothing: no file
        std::size_t size;
        std::string message; // empty: "Cannot open file <path>"
    };
    const std::vector<Case> cases{
        {"missing.jpg", nullptr, 0, ""},
        {"no such pict\xC3\xBCre.jpg", nullptr, 0, ""},
        {"empty.jpg", "", 0, "JPEG error #41"},
        {"text.jpg", "Just some text, no picture.\n", 28, "JPEG error #52"},
        {"no-image.jpg", "\xFF\xD8\xFF\xD9", 4, "JPEG error #50"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::filesystem::path path = directory.path() / PathOf(c.name);
        if (c.contents != nullptr) {
            Write(path, std::string(c.contents, c.size));
        }
        const std::string expected =
            c.message.empty() ? "Cannot open file " + PathText(path) : c.message;
        CHECK_THROWS_WITH_AS(DecodeJpegCornerPixels(PathText(path), 176, 132), expected.c_str(),
                             PictureError);
    }
    CHECK_THROWS_WITH_AS(DecodeJpegCornerPixels(PathText(kFixtures), 176, 132),
                         ("Cannot open file " + PathText(kFixtures)).c_str(), PictureError);
}

TEST_CASE("only the top-left corner of a picture is decoded, into 32-bit pixels") {
    SUBCASE("a picture larger than the screen is cut to it") {
        const Picture corner = DecodeJpegCornerPixels(PathText(kFixtures / "large.jpg"), 176, 132);
        REQUIRE(corner.width == 176);
        REQUIRE(corner.height == 132);
        REQUIRE(corner.pixels.size() == 176u * 132u);
        CHECK(Near(corner.pixels[75 * 176 + 100], 0x10, 0x20, 0x40));
        CHECK(Near(corner.pixels[131 * 176 + 175], 0x10, 0x20, 0x40));
    }
    SUBCASE("a smaller picture keeps its size; grey comes out as colour") {
        const Picture grey = DecodeJpegCornerPixels(PathText(kFixtures / "grey.jpg"), 176, 132);
        REQUIRE(grey.width == 64);
        REQUIRE(grey.height == 32);
        CHECK(Near(grey.pixels[16 * 64 + 16], 0x20, 0x20, 0x20));
        CHECK(Near(grey.pixels[16 * 64 + 48], 0xC0, 0xC0, 0xC0));
    }
    SUBCASE("a name that is no ASCII opens") {
        TemporaryDirectory directory;
        const std::filesystem::path copy =
            directory.path() / PathOf("pict\xC3\xBCre \xE2\x82\xAC.jpg");
        std::filesystem::copy_file(kFixtures / "large.jpg", copy);
        const Picture corner = DecodeJpegCornerPixels(PathText(copy), 10, 10);
        CHECK(corner.width == 10);
        CHECK(Near(corner.pixels[0], 0x10, 0x20, 0x40));
    }
    SUBCASE("a preview is the whole picture, reduced while it stays at least the bound") {
        const Picture preview =
            DecodeJpegPreviewPixels(PathText(kFixtures / "large.jpg"), 176, 132);
        CHECK(preview.width == 200);
        CHECK(preview.height == 150);
        CHECK(Near(preview.pixels[149 * 200 + 199], 0xF0, 0xF0, 0xF0));
    }
}
