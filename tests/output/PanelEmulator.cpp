#include "PanelEmulator.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace corvatine::testing {

namespace {

// The device's side of both protocols, decoded here on its own rather than with the
// program's encoders, so that a fault in those shows.
constexpr std::uint8_t kAHello = 69;
constexpr std::uint8_t kAReset = 101;
constexpr std::uint8_t kAClear = 102;
constexpr std::uint8_t kAToBlack = 103;
constexpr std::uint8_t kAScreenOff = 108;
constexpr std::uint8_t kAScreenOn = 109;
constexpr std::uint8_t kABrightness = 110;
constexpr std::uint8_t kAOrientation = 121;
constexpr std::uint8_t kADraw = 197;

constexpr std::uint8_t kBHello = 0xCA;
constexpr std::uint8_t kBOrientation = 0xCB;
constexpr std::uint8_t kBDraw = 0xCC;
constexpr std::uint8_t kBColour = 0xCD;
constexpr std::uint8_t kBBrightness = 0xCE;

panel::Size PortraitOf(panel::Protocol protocol, std::uint8_t sizeCode) {
    if (protocol == panel::Protocol::B || sizeCode == 1) {
        return {320, 480};
    }
    return sizeCode == 2 ? panel::Size{480, 800} : panel::Size{600, 1024};
}

} // namespace

PanelEmulator::PanelEmulator(panel::Protocol protocol, Hello hello, std::uint8_t sizeCode,
                             std::uint8_t subRevision)
    : protocol_(protocol), hello_(hello), sizeCode_(sizeCode), subRevision_(subRevision),
      portrait_(PortraitOf(protocol, sizeCode)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    port_ = ::ptsname(master_);
    slave_ = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) {
        throw std::runtime_error("the pseudo-terminal does not open");
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    state_.addressed = portrait_;
    state_.pixels.assign(std::size_t{portrait_.width} * portrait_.height, 0);
    reader_ = std::thread(&PanelEmulator::run, this);
}

PanelEmulator::~PanelEmulator() {
    stopping_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
}

void PanelEmulator::stall(bool stalled) { stalled_ = stalled; }

void PanelEmulator::pace(std::size_t bytesPerSecond) { bytesPerSecond_ = bytesPerSecond; }

bool PanelEmulator::waitForPixels(const std::vector<std::uint16_t>& pixels,
                                  std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return taken_.wait_for(lock, limit, [&] { return state_.pixels == pixels; });
}

void PanelEmulator::vanish() {
    stopping_ = true;
    reader_.join();
    ::close(slave_);
    ::close(master_);
    slave_ = master_ = -1;
}

PanelEmulator::State PanelEmulator::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

void PanelEmulator::run() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> buffer(4096);
    // Paced, the bytes the link has moved since the last read, up to a millisecond's worth.
    double moved = 0;
    Clock::time_point movedAt = Clock::now();
    while (!stopping_) {
        if (stalled_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::size_t most = buffer.size();
        const std::size_t rate = bytesPerSecond_;
        if (rate == 0) {
            moved = 0;
        } else {
            const double step = std::max(1.0, static_cast<double>(rate) / 1000);
            const Clock::time_point now = Clock::now();
            moved = std::min(step, moved + std::chrono::duration<double>(now - movedAt).count() *
                                               static_cast<double>(rate));
            movedAt = now;
            if (moved < step) {
                std::this_thread::sleep_for(
                    std::chrono::duration<double>((step - moved) / static_cast<double>(rate)));
                continue;
            }
            most = std::min(most, static_cast<std::size_t>(moved));
        }
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, 20) <= 0) {
            continue;
        }
        const ssize_t n = ::read(master_, buffer.data(), most);
        if (n > 0) {
            moved -= static_cast<double>(n);
            take(buffer.data(), static_cast<std::size_t>(n));
            taken_.notify_all();
        }
    }
}

void PanelEmulator::take(const std::uint8_t* bytes, std::size_t count) {
    const std::lock_guard lock(mutex_);
    state_.bytes += count;
    pending_.insert(pending_.end(), bytes, bytes + count);
    for (std::size_t before = pending_.size() + 1; pending_.size() < before && !pending_.empty();) {
        before = pending_.size();
        if (inPicture_) {
            takePixels();
        } else if (protocol_ == panel::Protocol::A) {
            parseA();
        } else {
            parseB();
        }
    }
}

void PanelEmulator::parseA() {
    if (pending_.size() < 6) {
        return;
    }
    const std::uint8_t* b = pending_.data();
    const unsigned x = (b[0] << 2) | (b[1] >> 6);
    const unsigned y = ((b[1] & 63) << 4) | (b[2] >> 4);
    const unsigned ex = ((b[2] & 15) << 6) | (b[3] >> 2);
    const unsigned ey = ((b[3] & 3) << 8) | b[4];
    const std::uint8_t command = b[5];
    std::size_t used = 6;
    if (command != kAHello && helloSeen_) {
        state_.bytesBesideHellos += 6;
    }
    switch (command) {
    case kAHello:
        if (!std::all_of(b, b + 6, [](std::uint8_t v) { return v == kAHello; })) {
            ++state_.faults;
            break;
        }
        helloSeen_ = true;
        ++state_.hellos;
        if (hello_ == Hello::Kind) {
            answer(std::vector<std::uint8_t>(6, sizeCode_));
        } else if (hello_ == Hello::Garbage) {
            answer({0x13, 0x37, 0x00, 0xFF, 0x42, 0x17});
        }
        break;
    case kAReset:
    case kAClear:
        break;
    case kAToBlack:
        std::ranges::fill(state_.pixels, 0);
        break;
    case kAScreenOff:
        state_.screenOn = false;
        break;
    case kAScreenOn:
        state_.screenOn = true;
        break;
    case kABrightness:
        state_.brightness = static_cast<int>(x);
        break;
    case kAOrientation: {
        if (pending_.size() < 16) {
            return;
        }
        used = 16;
        if (helloSeen_) {
            state_.bytesBesideHellos += 10;
        }
        const int code = b[6] - 100;
        const unsigned width = (b[7] << 8) | b[8];
        const unsigned height = (b[9] << 8) | b[10];
        const bool landscape = code == 2 || code == 3;
        const panel::Size expected =
            landscape ? panel::Size{portrait_.height, portrait_.width} : portrait_;
        if (code < 0 || code > 3 || !(panel::Size{width, height} == expected) ||
            !std::all_of(b + 11, b + 16, [](std::uint8_t v) { return v == 0; })) {
            ++state_.faults;
            break;
        }
        state_.orientation = code;
        // The emulator starts the picture black in the new orientation.
        state_.addressed = expected;
        state_.pixels.assign(std::size_t{width} * height, 0);
        break;
    }
    case kADraw:
        pending_.erase(pending_.begin(), pending_.begin() + 6);
        beginPicture(x, y, ex, ey);
        return;
    default:
        ++state_.faults;
        break;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

void PanelEmulator::parseB() {
    const std::uint8_t command = pending_.front();
    const bool known = command == kBHello || command == kBOrientation || command == kBDraw ||
                       command == kBColour || command == kBBrightness;
    if (!known) {
        // The device waits for a command byte: anything else is passed over.
        pending_.erase(pending_.begin());
        if (helloSeen_) {
            ++state_.bytesBesideHellos;
        }
        return;
    }
    if (pending_.size() < 10) {
        return;
    }
    const std::uint8_t* b = pending_.data();
    if (b[9] != command) {
        ++state_.faults;
        pending_.erase(pending_.begin());
        return;
    }
    if (command != kBHello && helloSeen_) {
        state_.bytesBesideHellos += 10;
    }
    auto word = [&](int at) { return static_cast<unsigned>((b[at] << 8) | b[at + 1]); };
    switch (command) {
    case kBHello:
        if (!std::equal(b + 1, b + 6, "HELLO") || b[6] != 0 || b[7] != 0 || b[8] != 0) {
            ++state_.faults;
            break;
        }
        helloSeen_ = true;
        ++state_.hellos;
        if (hello_ == Hello::Kind) {
            answer({kBHello, 'H', 'E', 'L', 'L', 'O', 0x0A, subRevision_, 0x00, kBHello});
        } else if (hello_ == Hello::Garbage) {
            answer({kBHello, 'W', 'O', 'R', 'L', 'D', 0x0A, subRevision_, 0x00, kBHello});
        }
        break;
    case kBOrientation:
        if (b[1] > 1) {
            ++state_.faults;
            break;
        }
        state_.orientation = b[1];
        state_.addressed = b[1] == 1 ? panel::Size{portrait_.height, portrait_.width} : portrait_;
        state_.pixels.assign(std::size_t{portrait_.width} * portrait_.height, 0);
        break;
    case kBColour:
        break;
    case kBBrightness:
        state_.brightness = b[1];
        break;
    case kBDraw: {
        const unsigned x0 = word(1);
        const unsigned y0 = word(3);
        const unsigned x1 = word(5);
        const unsigned y1 = word(7);
        pending_.erase(pending_.begin(), pending_.begin() + 10);
        beginPicture(x0, y0, x1, y1);
        return;
    }
    default:
        break;
    }
    pending_.erase(pending_.begin(), pending_.begin() + 10);
}

void PanelEmulator::beginPicture(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    if (x1 < x0 || y1 < y0 || x1 >= state_.addressed.width || y1 >= state_.addressed.height) {
        ++state_.faults;
        return;
    }
    inPicture_ = true;
    picture_ = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    pictureDone_ = 0;
}

void PanelEmulator::takePixels() {
    const std::size_t total = std::size_t{picture_.width} * picture_.height;
    std::size_t used = 0;
    while (pictureDone_ < total && used + 2 <= pending_.size()) {
        const std::uint8_t first = pending_[used];
        const std::uint8_t second = pending_[used + 1];
        // A sends little-endian pixels, B big-endian.
        const auto pixel = static_cast<std::uint16_t>(
            protocol_ == panel::Protocol::A ? first | (second << 8) : (first << 8) | second);
        const unsigned x = picture_.x + static_cast<unsigned>(pictureDone_ % picture_.width);
        const unsigned y = picture_.y + static_cast<unsigned>(pictureDone_ / picture_.width);
        state_.pixels[std::size_t{y} * state_.addressed.width + x] = pixel;
        ++pictureDone_;
        used += 2;
    }
    if (helloSeen_) {
        state_.bytesBesideHellos += used;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    if (pictureDone_ == total) {
        inPicture_ = false;
        ++state_.pictures;
    }
}

void PanelEmulator::answer(const std::vector<std::uint8_t>& bytes) {
    [[maybe_unused]] const ssize_t written = ::write(master_, bytes.data(), bytes.size());
}

} // namespace corvatine::testing
