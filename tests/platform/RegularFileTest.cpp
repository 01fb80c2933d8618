#include "platform/RegularFile.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../TemporaryDirectory.h"

using namespace corvatine;
namespace fs = std::filesystem;

namespace {

constexpr const char* kContent = "[SENSORS]\nshow=cpu\n";

// Every kind of thing a path that should name a regular file may name instead.
class Fixtures {
public:
    Fixtures() {
        std::ofstream(regular(), std::ios::binary) << kContent;
        fs::create_directory(directory());
#ifndef _WIN32
        REQUIRE(::mkfifo(fifo().c_str(), 0600) == 0);
        fs::create_symlink(regular(), linkToRegular());
        fs::create_symlink(fifo(), linkToFifo());
        fs::create_symlink(loop(), loop());
#endif
    }
    fs::path regular() const { return dir_.path() / "settings.ini"; }
    fs::path directory() const { return dir_.path() / "folder"; }
    fs::path missing() const { return dir_.path() / "missing.ini"; }
    // A path that goes on through a regular file as if it were a directory.
    fs::path throughFile() const { return regular() / "inside.ini"; }
    fs::path fifo() const { return dir_.path() / "pipe"; }
    fs::path linkToRegular() const { return dir_.path() / "link-to-settings.ini"; }
    fs::path linkToFifo() const { return dir_.path() / "link-to-pipe"; }
    // A link to itself: opening it fails, whoever runs the test, root too.
    fs::path loop() const { return dir_.path() / "loop"; }

private:
    testing::TemporaryDirectory dir_;
};

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

std::string ReadStream(std::FILE* opened) {
    const std::unique_ptr<std::FILE, StreamCloser> stream(opened);
    std::string text;
    for (int c = std::fgetc(stream.get()); c != EOF; c = std::fgetc(stream.get()))
        text += static_cast<char>(c);
    return text;
}

} // namespace

TEST_CASE("only a regular file is read, each other kind as the rule says, none waited on") {
    const Fixtures at;
    struct Case {
        fs::path file;
        platform::ReadOutcome read;
        bool refused;
    };
    const Case cases[] = {
        {at.regular(), platform::ReadOutcome::Read, false},
        {at.missing(), platform::ReadOutcome::Missing, false},
        {at.directory(), platform::ReadOutcome::Missing, false},
#ifdef _WIN32
        // A device opens as a file of another type.
        {"NUL", platform::ReadOutcome::Missing, false},
#else
        {at.throughFile(), platform::ReadOutcome::Missing, false},
        {at.fifo(), platform::ReadOutcome::Missing, false},
        {at.linkToFifo(), platform::ReadOutcome::Missing, false},
        {at.linkToRegular(), platform::ReadOutcome::Read, false},
        {"/dev/null", platform::ReadOutcome::Missing, false},
        {at.loop(), platform::ReadOutcome::Refused, true},
#endif
    };
    for (const Case& c : cases) {
        CAPTURE(c.file);
        const platform::FileBytes read = platform::ReadFileWithin(c.file);
        CHECK(read.outcome == c.read);
        CHECK(read.bytes == (c.read == platform::ReadOutcome::Read ? kContent : ""));
        CHECK(platform::ReadFileBytes(c.file).has_value() ==
              (c.read == platform::ReadOutcome::Read));
        CHECK(platform::RefusesReading(c.file) == c.refused);
        std::FILE* stream = platform::OpenRegularFileStream(c.file.string());
        CHECK((stream != nullptr) == (c.read == platform::ReadOutcome::Read));
        if (stream != nullptr)
            CHECK(ReadStream(stream) == kContent);
    }
}

TEST_CASE("a file of more bytes than the limit is not read") {
    const Fixtures at;
    const std::uintmax_t size = std::string(kContent).size();
    struct Case {
        std::uintmax_t limit;
        platform::ReadOutcome expected;
    };
    for (const Case c :
         {Case{size, platform::ReadOutcome::Read}, Case{size - 1, platform::ReadOutcome::TooLarge},
          Case{0, platform::ReadOutcome::TooLarge}}) {
        CAPTURE(c.limit);
        const platform::FileBytes read = platform::ReadFileWithin(at.regular(), c.limit);
        CHECK(read.outcome == c.expected);
        CHECK(read.bytes == (c.expected == platform::ReadOutcome::Read ? kContent : ""));
    }
}

#ifndef _WIN32

TEST_CASE("the descriptor is kept only for a regular file, with the open file's status") {
    const Fixtures at;
    struct Case {
        fs::path file;
        platform::OpenOutcome expected;
    };
    const Case cases[] = {
        {at.regular(), platform::OpenOutcome::Opened},
        {at.linkToRegular(), platform::OpenOutcome::Opened},
        {at.missing(), platform::OpenOutcome::Missing},
        {at.throughFile(), platform::OpenOutcome::Missing},
        {at.directory(), platform::OpenOutcome::NotRegular},
        {at.fifo(), platform::OpenOutcome::NotRegular},
        {at.linkToFifo(), platform::OpenOutcome::NotRegular},
        {"/dev/null", platform::OpenOutcome::NotRegular},
        {at.loop(), platform::OpenOutcome::Failed},
    };
    for (const Case& c : cases) {
        CAPTURE(c.file);
        const platform::OpenedFile opened = platform::OpenRegularFile(c.file);
        CHECK(opened.outcome == c.expected);
        CHECK((opened.descriptor.get() >= 0) == (c.expected == platform::OpenOutcome::Opened));
        if (c.expected == platform::OpenOutcome::Opened) {
            CHECK(S_ISREG(opened.status.st_mode));
            CHECK(opened.status.st_size == static_cast<off_t>(std::string(kContent).size()));
        }
    }
}

TEST_CASE("a file that grows past the limit while it is read is too large") {
    const Fixtures at;
    const platform::OpenedFile opened = platform::OpenRegularFile(at.regular());
    REQUIRE(opened.outcome == platform::OpenOutcome::Opened);
    std::ofstream(at.regular(), std::ios::binary | std::ios::app) << kContent;
    const std::uintmax_t size = std::string(kContent).size();
    CHECK(platform::ReadOpenFileWithin(opened.descriptor.get(), opened.status, size).outcome ==
          platform::ReadOutcome::TooLarge);
}

TEST_CASE("a file read to its end within the limit comes whole, however it grew") {
    const Fixtures at;
    const platform::OpenedFile opened = platform::OpenRegularFile(at.regular());
    REQUIRE(opened.outcome == platform::OpenOutcome::Opened);
    std::ofstream(at.regular(), std::ios::binary | std::ios::app) << kContent;
    const platform::FileBytes read = platform::ReadOpenFileWithin(
        opened.descriptor.get(), opened.status, platform::kMaxReadFileBytes);
    CHECK(read.outcome == platform::ReadOutcome::Read);
    CHECK(read.bytes == std::string(kContent) + kContent);
}

TEST_CASE("a descriptor is closed with its owner, and not once given up") {
    const Fixtures at;
    int given = -1;
    int closed = -1;
    {
        platform::OpenedFile kept = platform::OpenRegularFile(at.regular());
        platform::OpenedFile released = platform::OpenRegularFile(at.regular());
        closed = kept.descriptor.get();
        given = released.descriptor.release();
        CHECK(released.descriptor.get() == -1);
        platform::FileDescriptor moved(std::move(kept.descriptor));
        CHECK(kept.descriptor.get() == -1);
        CHECK(moved.get() == closed);
    }
    REQUIRE(given >= 0);
    CHECK(::fcntl(closed, F_GETFD) == -1);
    CHECK(::fcntl(given, F_GETFD) != -1);
    ::close(given);
}

#endif
