#include "output/PanelOutput.h"

#include <algorithm>
#include <array>

namespace corvatine::panel {

namespace {

using Clock = std::chrono::steady_clock;

/// The least a write of a tick's pictures is given, however short the write limit.
constexpr std::size_t kLeastPieceBytes = 4096;

/// The encoded pictures' buffer is kept between ticks up to this size (a tick of changing
/// readings takes a few kilobytes); a whole frame's is let go once written.
constexpr std::size_t kKeptPictureBytes = 64 * 1024;

void LetGoIfLarge(Bytes& bytes) {
    if (bytes.capacity() > kKeptPictureBytes) {
        Bytes().swap(bytes);
    }
}

/// Empties the buffer and makes room for the pictures at once, rather than growing it
/// through every size below (for a whole frame, each a block of its own).
void MakeRoom(Bytes& bytes, const Model& model, const std::vector<Rectangle>& regions) {
    std::size_t total = 0;
    for (const Rectangle& region : regions) {
        total += PictureBytes(model, region);
    }
    bytes.clear();
    bytes.reserve(total);
}

constexpr const char* kNoHelloAnswer =
    "it answers neither panel's hello (protocol A or B), so nothing more is sent to it; "
    "the oldest protocol-A screens answer nothing: set panel=a for one of those";

} // namespace

PanelOutput::PanelOutput(PanelSettings settings, Search search, Identify identify, Opener open,
                         PanelTiming timing, std::ostream* notices)
    : settings_(std::move(settings)), search_(std::move(search)), identify_(std::move(identify)),
      open_(std::move(open)), timing_(timing), notices_(notices), sender_(&PanelOutput::run, this) {
}

PanelOutput::~PanelOutput() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        closeDeadline_ = Clock::now() + timing_.closeLimit;
        if (activeLink_ != nullptr) {
            activeLink_->interrupt();
        }
    }
    wake_.notify_all();
    sender_.join();
}

void PanelOutput::send(const ScreenFrame& frame) {
    std::string failure;
    bool wake = false;
    bool atOnce = false;
    {
        const std::lock_guard lock(mutex_);
        // An idle link is written here, without waiting: a wake of the sender costs more than
        // the write. The panel's picture tells what changed.
        atOnce = !senderBusy_ && !sendBusy_ && !fresh_ && !handedOver_ && panel_ &&
                 panel_->writtenBySend;
        if (atOnce) {
            sendBusy_ = true;
            taken_ = nullptr;
        } else if (const ScreenFrame* before = fresh_ ? latest_.get() : taken_;
                   before == nullptr || *before != frame) {
            // A frame like the one before it wakes nobody: the sender would find nothing to
            // send.
            if (!latest_) {
                latest_ = std::make_unique<ScreenFrame>();
            }
            *latest_ = frame;
            fresh_ = true;
            wake = true;
        }
    }
    if (atOnce) {
        const bool handOver = showAtOnce(frame);
        const std::lock_guard lock(mutex_);
        sendBusy_ = false;
        handedOver_ = handOver;
        wake = handOver;
    }
    {
        const std::lock_guard lock(mutex_);
        failure.swap(failure_);
    }
    if (wake) {
        wake_.notify_all();
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

bool PanelOutput::showAtOnce(const ScreenFrame& frame) {
    Panel& panel = *panel_;
    panel.canvas->draw(frame);
    const std::vector<Rectangle> changes = panel.canvas->changes(PictureOverhead(panel.model));
    if (changes.empty()) {
        return false;
    }
    ++framesTaken_;
    MakeRoom(outgoing_, panel.model, changes);
    for (const Rectangle& region : changes) {
        panel.canvas->appendPicture(panel.model, region, outgoing_);
    }
    std::size_t written = 0;
    try {
        written = panel.link->writeAtOnce(outgoing_);
    } catch (const LinkFailure& failure) {
        bytesSent_ += failure.written();
        fail(panel.port, failure.what());
        lose();
        return true;
    }
    bytesSent_ += written;
    if (written > 0) {
        lastWrite_ = Clock::now();
    }
    if (written < outgoing_.size()) {
        unsentFrom_ = written;
        unsentRegions_ = changes;
        return true;
    }
    for (const Rectangle& region : changes) {
        panel.canvas->shown(region);
    }
    LetGoIfLarge(outgoing_);
    return false;
}

void PanelOutput::finishUnsent(Panel& panel) {
    if (unsentRegions_.empty()) {
        return;
    }
    writeStream(panel, std::span(outgoing_).subspan(unsentFrom_));
    for (const Rectangle& region : unsentRegions_) {
        panel.canvas->shown(region);
    }
    unsentRegions_.clear();
    LetGoIfLarge(outgoing_);
}

void PanelOutput::lose() {
    setLink(nullptr);
    // What it showed last goes to the next panel: the frame the sender took, or the one
    // send() wrote itself, which only the picture holds.
    panel_->canvas->frameDrawn(*shownFrame_);
    {
        const std::lock_guard lock(mutex_);
        taken_ = shownFrame_.get();
    }
    panel_.reset();
    unsentRegions_.clear();
    connected_ = false;
}

void PanelOutput::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!panel_) {
            lock.unlock();
            std::optional<Panel> found = connect();
            lock.lock();
            if (!found) {
                wake_.wait_for(lock, timing_.lookEvery, [this] { return stopping_; });
                continue;
            }
            panel_ = std::move(found);
            // A panel new or back shows the last frame at once, whole: the one shown last
            // goes where the next is taken from, unless a newer one is there.
            if (!fresh_ && taken_ != nullptr) {
                if (!latest_) {
                    latest_ = std::make_unique<ScreenFrame>();
                }
                std::swap(shownFrame_, latest_);
                taken_ = nullptr;
                fresh_ = true;
            }
            connected_ = true;
        }
        senderBusy_ = false;
        do {
            // Past the check's time while send() is writing: it wrote just now, so the check
            // waits.
            wake_.wait_for(lock, timing_.checkEvery,
                           [this] { return stopping_ || (!sendBusy_ && (fresh_ || handedOver_)); });
        } while (!stopping_ && sendBusy_);
        if (stopping_) {
            break;
        }
        senderBusy_ = true;
        handedOver_ = false;
        if (!panel_) {
            continue;
        }
        const bool shows = fresh_;
        if (shows) {
            std::swap(shownFrame_, latest_);
            taken_ = shownFrame_.get();
            fresh_ = false;
        }
        lock.unlock();
        try {
            finishUnsent(*panel_);
            if (shows) {
                show(*panel_, *shownFrame_);
            }
            if (Clock::now() - lastWrite_ >= timing_.checkEvery) {
                write(*panel_, BrightnessCommand(panel_->model, settings_.brightness),
                      timing_.writeLimit);
            }
        } catch (const LinkFailure& failure) {
            fail(panel_->port, failure.what());
            lose();
        }
        lock.lock();
    }
    senderBusy_ = true;
    lock.unlock();
    if (panel_) {
        end(*panel_);
    }
    connected_ = false;
    setLink(nullptr);
}

std::optional<PanelOutput::Panel> PanelOutput::connect() {
    if (settings_.device != kAutomaticDevice) {
        const std::string& port = settings_.device;
        if (port == refusedPort_ && PortIdentity(port) == refusedIdentity_) {
            return std::nullopt;
        }
        const std::optional<PanelIdentity> identity = identify_(port);
        const std::optional<Protocol> protocol = settings_.protocol ? settings_.protocol
                                                 : identity         ? identity->protocol
                                                                    : std::nullopt;
        return connectTo(port, protocol);
    }
    const std::vector<FoundPanel> found = search_();
    for (const FoundPanel& candidate : found) {
        if (candidate.port == refusedPort_ && PortIdentity(candidate.port) == refusedIdentity_) {
            continue;
        }
        std::optional<Panel> panel = connectTo(
            candidate.port, settings_.protocol ? settings_.protocol : candidate.identity.protocol);
        if (panel) {
            if (notices_ != nullptr && found.size() > 1) {
                *notices_ << "corvatine: " << found.size()
                          << " panels are connected; the screen is shown on " << panel->port
                          << " alone\n";
            }
            return panel;
        }
    }
    return std::nullopt;
}

std::optional<PanelOutput::Panel> PanelOutput::connectTo(const std::string& port,
                                                         std::optional<Protocol> protocol) {
    std::unique_ptr<SerialPort> link;
    try {
        link = open_(port);
    } catch (const LinkFailure& failure) {
        fail(port, failure.what());
        return std::nullopt;
    }
    setLink(link.get());
    Panel panel{port, Model{}, std::move(link), nullptr};
    try {
        // Without a protocol known, A's hello goes first: a protocol-B unit takes its bytes
        // for no command of its own and answers only its own hello, which an A unit never
        // sees, having answered already.
        const std::vector<Protocol> tried = protocol
                                                ? std::vector<Protocol>{*protocol}
                                                : std::vector<Protocol>{Protocol::A, Protocol::B};
        std::optional<Model> model;
        for (const Protocol candidate : tried) {
            panel.link->discardInput();
            const Bytes hello = HelloCommand(candidate);
            write(panel, hello, timing_.writeLimit, false);
            const Bytes answer = panel.link->read(HelloAnswerLength(candidate), timing_.helloWait);
            // Silence is an answer only from a port known to be protocol A.
            if (!answer.empty() || protocol) {
                model = ModelFromHello(candidate, answer);
            }
            if (model) {
                break;
            }
        }
        if (!model) {
            if (!identify_(port)) {
                refusedPort_ = port;
                refusedIdentity_ = PortIdentity(port);
            }
            throw LinkFailure(kNoHelloAnswer);
        }
        panel.model = *model;
        write(panel, StartCommands(panel.model, settings_.orientation, settings_.brightness),
              timing_.writeLimit);
        panel.canvas = std::make_unique<PanelCanvas>(
            AddressedSize(panel.model, settings_.orientation),
            PictureTurnedByProgram(panel.model, settings_.orientation));
        panel.writtenBySend = panel.link->writesAtOnce() && PauseAfterPictureMs(panel.model) == 0;
    } catch (const LinkFailure& failure) {
        fail(port, failure.what());
        setLink(nullptr);
        return std::nullopt;
    }
    if (notices_ != nullptr && announcedPort_ != port) {
        announcedPort_ = port;
        const Size size = panel.model.portrait;
        *notices_ << "corvatine: the screen is shown on the " << ProtocolName(panel.model.protocol)
                  << " panel (" << size.width << " x " << size.height << ") at " << port << "\n";
        notices_->flush();
    }
    return panel;
}

void PanelOutput::show(Panel& panel, const ScreenFrame& frame) {
    ++framesTaken_;
    panel.canvas->draw(frame);
    const std::vector<Rectangle> changes = panel.canvas->changes(PictureOverhead(panel.model));
    // The pictures of a tick go out as one stream, except where protocol B needs its pause
    // between two of them.
    const unsigned pause = PauseAfterPictureMs(panel.model);
    MakeRoom(outgoing_, panel.model, changes);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        panel.canvas->appendPicture(panel.model, changes[i], outgoing_);
        if (pause == 0 && i + 1 < changes.size()) {
            continue;
        }
        writeStream(panel, outgoing_);
        outgoing_.clear();
        for (; shown <= i; ++shown) {
            panel.canvas->shown(changes[shown]);
        }
        if (pause > 0) {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(pause), [this] { return stopping_; });
        }
    }
    LetGoIfLarge(outgoing_);
}

void PanelOutput::writeStream(Panel& panel, std::span<const std::uint8_t> bytes) {
    // In pieces the slowest panel takes well within the write limit, so that a piece past
    // its limit is a link that stopped, not a long picture.
    const std::size_t piece = std::max<std::size_t>(
        kLeastPieceBytes, std::size_t{kLinkBytesPerSecond} *
                              static_cast<std::size_t>(timing_.writeLimit.count()) / 4000);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        write(panel, bytes.subspan(at, std::min(piece, bytes.size() - at)), timing_.writeLimit);
    }
}

void PanelOutput::write(Panel& panel, std::span<const std::uint8_t> bytes,
                        std::chrono::milliseconds limit, bool untilDone) {
    // Past its limit a write counts as failed, but goes on: the device, stalled, may take the
    // rest yet, and a picture cut short would leave it reading pixels where commands follow.
    const auto overdue = [&] {
        fail(panel.port, "a write waited longer than " + std::to_string(limit.count()) + " ms");
    };
    try {
        panel.link->write(bytes, limit, untilDone ? std::function<void()>(overdue) : nullptr);
    } catch (const LinkFailure& failure) {
        bytesSent_ += failure.written();
        throw LinkFailure(failure.what());
    }
    bytesSent_ += bytes.size();
    lastWrite_ = Clock::now();
}

void PanelOutput::end(Panel& panel) {
    if (settings_.atExit == AtExit::Keep) {
        return;
    }
    Clock::time_point deadline;
    {
        const std::lock_guard lock(mutex_);
        deadline = closeDeadline_;
    }
    const auto left = [&] {
        return std::max(
            std::chrono::milliseconds(1),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    panel.link->clearInterrupt();
    try {
        // A picture cut short would take what follows for its pixels.
        if (!unsentRegions_.empty()) {
            write(panel, std::span(outgoing_).subspan(unsentFrom_), left(), false);
            for (const Rectangle& region : unsentRegions_) {
                panel.canvas->shown(region);
            }
        }
        if (settings_.atExit == AtExit::Black && panel.model.protocol == Protocol::B) {
            panel.canvas->drawBlack();
            for (const Rectangle& region : panel.canvas->changes(PictureOverhead(panel.model))) {
                if (Clock::now() >= deadline) {
                    return;
                }
                write(panel, PictureHeader(panel.model, region), left(), false);
                Bytes black(std::size_t{2} * region.width * region.height, 0);
                write(panel, black, left(), false);
            }
        }
        write(panel, ExitCommands(panel.model, settings_.atExit), left(), false);
    } catch (const LinkFailure&) {
        // The program is ending: a dead link is left as it is.
    }
}

void PanelOutput::fail(const std::string& port, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    if (!stopping_) {
        failure_ = "Unable to show the screen on " + port + ": " + reason;
    }
}

void PanelOutput::setLink(SerialPort* link) {
    const std::lock_guard lock(mutex_);
    activeLink_ = link;
    if (stopping_ && link != nullptr) {
        link->interrupt();
    }
}

} // namespace corvatine::panel
