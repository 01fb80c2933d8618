#include "output/FrameOutput.h"

#include "../TemporaryDirectory.h"

#include <doctest/doctest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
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
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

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

TEST_CASE("a frame file and a spare left by an earlier run are taken up") {
    TemporaryDirectory scratch;
    const auto path = scratch.path() / "screen.raw";
    FrameFileOutput(path).send(FrameOf(1));
    FrameFileOutput(path).send(FrameOf(2));
    REQUIRE(Names(scratch.path()) == std::vector<std::string>{".screen.raw.spare", "screen.raw"});

    FrameFileOutput output(path);
    output.send(FrameOf(3));
    CHECK(Contents(path) == Bytes(FrameOf(3)));
    CHECK(Names(scratch.path()) == std::vector<std::string>{".screen.raw.spare", "screen.raw"});
}

namespace {

/// What a test puts at a file's place: the user's file, a link, a pipe...
using Planter =
    std::function<void(const std::filesystem::path& place, const std::filesystem::path& victim)>;

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

const std::string kVictimText = "the user's own notes\n";

struct PlantedCase {
    std::string name;
    Planter plant;
    std::string reason; // after "Unable to write the screen to <place>: "
};

std::vector<PlantedCase> PlantedCases() {
    const std::string leftAlone = ", and is left as it is";
    return {
        {"the user's own file",
         [](const auto& place, const auto&) { WriteText(place, kVictimText); },
         "it holds 21 bytes, not a frame of 46464" + leftAlone},
        {"an empty file", [](const auto& place, const auto&) { WriteText(place, ""); },
         "it holds 0 bytes, not a frame of 46464" + leftAlone},
        {"a file one byte longer than a frame",
         [](const auto& place, const auto&) { WriteText(place, std::string(46465, 'x')); },
         "it holds 46465 bytes, not a frame of 46464" + leftAlone},
        {"a symbolic link to the user's file",
         [](const auto& place, const auto& victim) {
             std::filesystem::create_symlink(victim, place);
         },
         "it is a symbolic link, not a frame file" + leftAlone},
        {"a symbolic link to nowhere",
         [](const auto& place, const auto& victim) {
             std::filesystem::create_symlink(victim.string() + ".missing", place);
         },
         "it is a symbolic link, not a frame file" + leftAlone},
        {"a directory",
         [](const auto& place, const auto&) { std::filesystem::create_directory(place); },
         "it is a directory, not a frame file" + leftAlone},
        // Opening a pipe nobody reads would wait for ever, or fail.
        {"a named pipe",
         [](const auto& place, const auto&) { REQUIRE(::mkfifo(place.c_str(), 0600) == 0); },
         "it is a named pipe, not a frame file" + leftAlone},
    };
}

} // namespace

TEST_CASE("nothing but a frame file is replaced at the frame file's place") {
    for (const PlantedCase& planted : PlantedCases()) {
        CAPTURE(planted.name);
        TemporaryDirectory scratch;
        const auto path = scratch.path() / "screen.raw";
        const auto victim = scratch.path() / "victim.txt";
        WriteText(victim, kVictimText);
        planted.plant(path, victim);
        const auto before = Names(scratch.path());
        const bool regular =
            std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
        const auto placeBefore = regular ? Contents(path) : std::vector<std::uint8_t>();
        FrameFileOutput output(path);
        for (int frame = 0; frame < 3; ++frame) {
            CHECK_THROWS_WITH_AS(
                output.send(FrameOf(static_cast<std::uint8_t>(frame))),
                ("Unable to write the screen to " + path.string() + ": " + planted.reason).c_str(),
                std::runtime_error);
        }
        CHECK(Contents(victim) == Bytes(kVictimText));
        CHECK(Names(scratch.path()) == before); // no spare made either
        if (regular) {
            CHECK(Contents(path) == placeBefore);
        }
    }
}

TEST_CASE("the spare is written only when it is a frame file of one name, the user's") {
    std::vector<PlantedCase> cases = PlantedCases();
    const std::string leftAlone = ", so it is left as it is";
    // A frame-sized file of the user's with a second name: writing the spare would write it.
    cases.push_back({"a hard link to the user's frame-sized file",
                     [](const auto& place, const auto& victim) {
                         WriteText(victim, std::string(46464, 'v'));
                         std::filesystem::create_hard_link(victim, place);
                     },
                     "it has another name as well (a hard link)" + leftAlone});
    if (::geteuid() == 0) {
        cases.push_back({"a frame-sized file of another user",
                         [](const auto& place, const auto&) {
                             WriteText(place, std::string(46464, 'o'));
                             REQUIRE(::chown(place.c_str(), 65534, 65534) == 0);
                         },
                         "it belongs to another user" + leftAlone});
    }
    for (const PlantedCase& planted : cases) {
        CAPTURE(planted.name);
        TemporaryDirectory scratch;
        const auto path = scratch.path() / "screen.raw";
        const auto spare = scratch.path() / ".screen.raw.spare";
        const auto victim = scratch.path() / "victim.txt";
        WriteText(victim, kVictimText);
        planted.plant(spare, victim);
        const auto victimBefore = Contents(victim);
        const auto before = Names(scratch.path());
        FrameFileOutput output(path);
        for (int frame = 0; frame < 3; ++frame) {
            CHECK_THROWS_WITH_AS(
                output.send(FrameOf(static_cast<std::uint8_t>(frame))),
                ("Unable to write the screen to " + spare.string() + ": " + planted.reason).c_str(),
                std::runtime_error);
        }
        CHECK(Contents(victim) == victimBefore);
        CHECK(Names(scratch.path()) == before);

        // Once what was planted is gone, frames go out.
        std::filesystem::remove(spare);
        output.send(FrameOf(7));
        CHECK(Contents(path) == Bytes(FrameOf(7)));
        CHECK(Contents(victim) == victimBefore);
    }
}

TEST_CASE("a link planted as the spare between two frames is refused, not followed") {
    TemporaryDirectory scratch;
    const auto path = scratch.path() / "screen.raw";
    const auto spare = scratch.path() / ".screen.raw.spare";
    const auto victim = scratch.path() / "victim.txt";
    WriteText(victim, kVictimText);
    FrameFileOutput output(path);
    output.send(FrameOf(1));
    output.send(FrameOf(2));
    REQUIRE(std::filesystem::is_regular_file(spare));
    std::filesystem::remove(spare);
    std::filesystem::create_symlink(victim, spare);
    CHECK_THROWS_WITH_AS(output.send(FrameOf(3)),
                         ("Unable to write the screen to " + spare.string() +
                          ": it is a symbolic link, not a frame file, and is left as it is")
                             .c_str(),
                         std::runtime_error);
    CHECK(Contents(victim) == Bytes(kVictimText));
    CHECK(Contents(path) == Bytes(FrameOf(2)));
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

TEST_CASE("the device setting is judged by what the path is, not by its folder") {
    TemporaryDirectory scratch;
    const auto pipe = scratch.path() / "pipe";
    REQUIRE(::mkfifo(pipe.c_str(), 0600) == 0);
    // Not opened at all: a pipe with no reader would wait for ever.
    CHECK_THROWS_WITH_AS(OpenFrameOutput(pipe.string())->send(FrameOf(1)),
                         ("Unable to write the screen to " + pipe.string() +
                          ": it is a named pipe, not a frame file, and is left as it is")
                             .c_str(),
                         std::runtime_error);

    // Shared memory lies under /dev but is no device: the natural place for a frame file.
    const std::filesystem::path shared = "/dev/shm";
    if (std::filesystem::is_directory(shared)) {
        const auto path = shared / ("corvatine-test-" + std::to_string(::getpid()) + ".raw");
        const auto output = OpenFrameOutput(path.string());
        output->send(FrameOf(2));
        output->send(FrameOf(3));
        CHECK(Contents(path) == Bytes(FrameOf(3)));
        std::filesystem::remove(path);
        std::filesystem::remove(shared / ("." + path.filename().string() + ".spare"));
    } else {
        MESSAGE("no /dev/shm on this machine");
    }
}

TEST_CASE("a symbolic link as the device is followed once, at start") {
    TemporaryDirectory scratch;
    const auto link = scratch.path() / "screen.raw";
    const auto first = scratch.path() / "first";
    const auto second = scratch.path() / "second";
    std::filesystem::create_directory(first);
    std::filesystem::create_directory(second);
    std::filesystem::create_symlink(first / "frame.raw", link);

    const auto output = OpenFrameOutput(link.string());
    output->send(FrameOf(1));
    CHECK(std::filesystem::is_symlink(link)); // the user's link is kept, not replaced
    CHECK(Contents(first / "frame.raw") == Bytes(FrameOf(1)));

    // Pointed elsewhere later, it changes nothing: the frames go where it pointed at start.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second / "frame.raw", link);
    output->send(FrameOf(2));
    CHECK(Contents(first / "frame.raw") == Bytes(FrameOf(2)));
    CHECK(std::filesystem::is_empty(second));
}
