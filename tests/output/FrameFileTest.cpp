#include "display/FrameOutput.h"

#include "../TemporaryDirectory.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvatine;
using corvatine::testing::TemporaryDirectory;

namespace {

ScreenFrame FrameOf(std::uint8_t seed) {
    ScreenFrame frame;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return frame;
}

std::vector<std::uint8_t> Contents(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Contents(in);
}

std::vector<std::uint8_t> Bytes(const ScreenFrame& frame) { return {frame.begin(), frame.end()}; }

std::vector<std::string> Names(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_CASE("the frame file holds the frame's bytes and is replaced whole") {
    TemporaryDirectory scratch;
    const auto path = scratch.path() / "screen.raw";
    FrameFileOutput output(path);

    output.send(FrameOf(1));
    CHECK(Contents(path) == Bytes(FrameOf(1)));
    CHECK(Names(scratch.path()) == std::vector<std::string>{"screen.raw"});

    // A reader that opened the file before the next frame still reads the old frame whole:
    // the file was replaced, not written over.
    std::ifstream reader(path, std::ios::binary);
    output.send(FrameOf(2));
    CHECK(Contents(reader) == Bytes(FrameOf(1)));
    CHECK(Contents(path) == Bytes(FrameOf(2)));
    reader.close();

    // From then on two files take turns; a reader still gets whole frames, each the last.
    for (std::uint8_t frame = 3; frame < 6; ++frame) {
        std::ifstream before(path, std::ios::binary);
        output.send(FrameOf(frame));
        CHECK(Contents(before) == Bytes(FrameOf(static_cast<std::uint8_t>(frame - 1))));
        CHECK(Contents(path) == Bytes(FrameOf(frame)));
    }
    CHECK(Names(scratch.path()) == std::vector<std::string>{".screen.raw.spare", "screen.raw"});
}

TEST_CASE("a stray spare file longer than a frame is cut to the frame") {
    TemporaryDirectory scratch;
    const auto path = scratch.path() / "screen.raw";
    {
        std::ofstream stray(scratch.path() / ".screen.raw.spare", std::ios::binary);
        stray << std::string(100000, 'x');
    }
    FrameFileOutput output(path);
    output.send(FrameOf(8));
    CHECK(Contents(path) == Bytes(FrameOf(8)));
}

TEST_CASE("a frame file in a missing directory fails until the directory is there") {
    TemporaryDirectory scratch;
    const auto path = scratch.path() / "later" / "screen.raw";
    FrameFileOutput output(path);

    CHECK_THROWS_WITH_AS(
        output.send(FrameOf(3)),
        ("Unable to write the screen to " + path.string() + ": No such file or directory").c_str(),
        std::runtime_error);
    std::filesystem::create_directory(scratch.path() / "later");
    output.send(FrameOf(4));
    CHECK(Contents(path) == Bytes(FrameOf(4)));
    output.send(FrameOf(5));
    CHECK(Contents(path) == Bytes(FrameOf(5)));
}

TEST_CASE("the device setting picks the output") {
    CHECK(OpenFrameOutput("") == nullptr);

    TemporaryDirectory scratch;
    const auto path = scratch.path() / "screen.raw";
    const auto file = OpenFrameOutput(path.string());
    REQUIRE(file != nullptr);
    file->send(FrameOf(5));
    CHECK(Contents(path) == Bytes(FrameOf(5)));

    // A relative name is fixed at start: the picture dialog may change the current directory.
    const auto started = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    const auto relative = OpenFrameOutput("relative.raw");
    std::filesystem::create_directory(scratch.path() / "elsewhere");
    std::filesystem::current_path(scratch.path() / "elsewhere");
    relative->send(FrameOf(9));
    std::filesystem::current_path(started);
    CHECK(Contents(scratch.path() / "relative.raw") == Bytes(FrameOf(9)));
    CHECK_FALSE(std::filesystem::exists(scratch.path() / "elsewhere" / "relative.raw"));

#ifdef __linux__
    // A display that is not plugged in: tried as a device, never made a file in /dev.
    const std::string missing = "/dev/corvatine-test-no-such-fb";
    const auto device = OpenFrameOutput(missing);
    REQUIRE(device != nullptr);
    CHECK_THROWS_WITH_AS(
        device->send(FrameOf(6)),
        ("Unable to show the screen on " + missing + ": No such file or directory").c_str(),
        std::runtime_error);
    CHECK_FALSE(std::filesystem::exists(missing));
    CHECK_FALSE(std::filesystem::exists("/dev/.corvatine-test-no-such-fb.spare"));

    // A character device that is no framebuffer.
    CHECK_THROWS_WITH_AS(OpenFrameOutput("/dev/null")->send(FrameOf(7)),
                         "Unable to show the screen on /dev/null: not a framebuffer "
                         "(Inappropriate ioctl for device)",
                         std::runtime_error);
#endif
}
