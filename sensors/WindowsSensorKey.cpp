#include "sensors/WindowsSensorKey.h"

#include "platform/LocalTime.h"
#include "sensors/ForeignReadings.h"
#include "sensors/HttpReply.h"
#include "sensors/SensorFeed.h"
#include "sensors/SensorNaming.h"
#include "sensors/SensorText.h"

// Winsock's headers must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvatine {

namespace {

using Clock = std::chrono::steady_clock;

/// How long the JSON server has to answer, connection and whole reply included.
constexpr std::chrono::milliseconds kServerDeadline{200};
/// How often the JSON server is asked, and the table sources read.
constexpr std::chrono::seconds kReadPeriod{1};

constexpr std::array kFigureIds{kTimeId, kCpuUseId, kMemoryUseId};
constexpr std::array<const char*, 3> kFigureLabels{"Time", "CPU Use", "Memory Use"};

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::optional<CpuTimes> SampleSystemTimes() {
    FILETIME idle{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetSystemTimes(&idle, &kernel, &user)) {
        return std::nullopt;
    }
    return CpuTimesOfSystem(Ticks(idle), Ticks(kernel), Ticks(user));
}

/// Milliseconds left to `deadline`, at least 0.
long LeftUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<long>(std::max<long long>(left, 0));
}

/// The Winsock calls the JSON server takes, loaded only when it is asked: linked in, Winsock
/// and the DLLs it needs would be loaded into every run, about 10 MB more of it resident
/// under Wine, for a source most machines lack.
class Winsock {
public:
    Winsock() : module_(LoadLibraryW(L"ws2_32.dll")) {
        if (module_ == nullptr) {
            return;
        }
        const bool loaded =
            Load(startup, "WSAStartup") && Load(cleanup, "WSACleanup") && Load(open, "socket") &&
            Load(close, "closesocket") && Load(control, "ioctlsocket") &&
            Load(connectTo, "connect") && Load(wait, "select") && Load(option, "getsockopt") &&
            Load(sendBytes, "send") && Load(receive, "recv") && Load(lastError, "WSAGetLastError");
        WSADATA data;
        started_ = loaded && startup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock() {
        if (started_) {
            cleanup();
        }
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;

    bool Started() const { return started_; }

    decltype(&::WSAStartup) startup = nullptr;
    decltype(&::WSACleanup) cleanup = nullptr;
    decltype(&::socket) open = nullptr;
    decltype(&::closesocket) close = nullptr;
    decltype(&::ioctlsocket) control = nullptr;
    decltype(&::connect) connectTo = nullptr;
    decltype(&::select) wait = nullptr;
    decltype(&::getsockopt) option = nullptr;
    decltype(&::send) sendBytes = nullptr;
    decltype(&::recv) receive = nullptr;
    decltype(&::WSAGetLastError) lastError = nullptr;

private:
    template <typename Function> bool Load(Function& function, const char* name) {
        // void (*)() stands for any function type, so the cast says nothing of its own.
        function =
            reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
        return function != nullptr;
    }

    HMODULE module_;
    bool started_ = false;
};

/// Whether `socket` is ready to write (or failed to connect) or to read before `deadline`.
bool WaitFor(const Winsock& winsock, SOCKET socket, bool writing, Clock::time_point deadline) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    const long left = LeftUntil(deadline);
    timeval timeout{left / 1000, (left % 1000) * 1000};
    const int count = winsock.wait(0, writing ? nullptr : &ready, writing ? &ready : nullptr,
                                   writing ? &failed : nullptr, &timeout);
    // The sets keep only the sockets that are ready.
    return count > 0 && (ready.fd_count == 1 || failed.fd_count == 1);
}

/// A 16-bit port in network order: the most significant byte first.
u_short NetworkOrder(int port) {
    return static_cast<u_short>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}

/// The whole reply of the server on 127.0.0.1 at `port` to a GET of /data.json, within
/// the deadline and the size limit; nothing otherwise.
std::optional<std::string> FetchFromLocalServer(const Winsock& winsock, int port) {
    const Clock::time_point deadline = Clock::now() + kServerDeadline;
    SOCKET socket = winsock.open(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return std::nullopt;
    }
    struct Closer {
        const Winsock& winsock;
        SOCKET socket;
        ~Closer() { winsock.close(socket); }
    } closer{winsock, socket};
    u_long nonBlocking = 1;
    winsock.control(socket, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = NetworkOrder(port);
    // 127.0.0.1, its bytes in network order.
    address.sin_addr.S_un.S_un_b = {127, 0, 0, 1};
    if (winsock.connectTo(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        if (winsock.lastError() != WSAEWOULDBLOCK || !WaitFor(winsock, socket, true, deadline)) {
            return std::nullopt;
        }
        int error = 0;
        int length = sizeof error;
        if (winsock.option(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                           &length) != 0 ||
            error != 0) {
            return std::nullopt;
        }
    }
    const std::string request = HttpGetRequest(port, "/data.json");
    std::size_t sent = 0;
    while (sent < request.size()) {
        const int count = winsock.sendBytes(socket, request.data() + sent,
                                            static_cast<int>(request.size() - sent), 0);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
        } else if (winsock.lastError() != WSAEWOULDBLOCK ||
                   !WaitFor(winsock, socket, true, deadline)) {
            return std::nullopt;
        }
    }
    std::string reply;
    std::array<char, 16384> chunk{};
    while (true) {
        const int count = winsock.receive(socket, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (count == 0) {
            return reply;
        }
        if (count > 0) {
            reply.append(chunk.data(), static_cast<std::size_t>(count));
            if (reply.size() > kMaxHttpReply) {
                return std::nullopt;
            }
        } else if (winsock.lastError() != WSAEWOULDBLOCK ||
                   !WaitFor(winsock, socket, false, deadline)) {
            return std::nullopt;
        }
    }
}

} // namespace

/// Asks LibreHardwareMonitor's web server for its readings once a period, on a thread of
/// its own, while it is wanted.
class LocalJsonServer {
public:
    struct Answer {
        /// Nothing when the reply was no sensor tree.
        std::optional<std::vector<SourceReading>> readings;
        Clock::time_point at;
    };

    explicit LocalJsonServer(int port) : port_(port) {
        thread_ = std::thread([this] { Run(); });
    }
    ~LocalJsonServer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    LocalJsonServer(const LocalJsonServer&) = delete;
    LocalJsonServer& operator=(const LocalJsonServer&) = delete;

    void Want(bool wanted) {
        {
            const std::lock_guard lock(mutex_);
            if (wanted_ == wanted) {
                return;
            }
            wanted_ = wanted;
        }
        wake_.notify_all();
    }

    /// The last answer, when the server answered within the last few periods.
    std::optional<Answer> Latest() const {
        const std::lock_guard lock(mutex_);
        if (!latest_ || Clock::now() - latest_->at > 3 * kReadPeriod) {
            return std::nullopt;
        }
        return latest_;
    }

    /// Whether the server has given a sensor tree lately.
    bool Answering() const {
        const std::optional<Answer> latest = Latest();
        return latest && latest->readings;
    }

    void WaitForFirstAsk(std::chrono::milliseconds deadline) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, deadline, [this] { return asked_ > 0; });
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!wanted_) {
                wake_.wait(lock, [this] { return stopping_ || wanted_; });
                continue;
            }
            lock.unlock();
            std::optional<Answer> answer;
            if (const std::optional<std::string> reply =
                    winsock_.Started() ? FetchFromLocalServer(winsock_, port_) : std::nullopt) {
                answer = Answer{std::nullopt, Clock::now()};
                if (const std::optional<std::string> body = HttpReplyBody(*reply)) {
                    if (const auto readings = LhmReadings(*body)) {
                        answer->readings = NameForeignReadings(*readings);
                    }
                }
            }
            lock.lock();
            if (answer) {
                latest_ = std::move(answer);
            }
            ++asked_;
            wake_.notify_all();
            wake_.wait_for(lock, kReadPeriod, [this] { return stopping_; });
        }
    }

    int port_;
    Winsock winsock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool wanted_ = false;
    int asked_ = 0;
    std::optional<Answer> latest_;
    std::thread thread_;
};

WindowsSourceSettings ReadWindowsSourceSettings(const std::string& sourceText,
                                                const std::string& portText,
                                                const std::string& showText) {
    WindowsSourceSettings settings;
    settings.source = ParseSensorSource(sourceText).value_or(SensorSource::Auto);
    settings.port = ParseSensorPort(portText).value_or(kDefaultLhmPort);
    if (!showText.empty()) {
        settings.shown = ParseSensorChoice(showText);
    }
    return settings;
}

WindowsSensorKey::WindowsSensorKey(WindowsSourceSettings settings)
    : settings_(std::move(settings)), lastCpuTimes_(SampleSystemTimes()),
      lastCpuUse_(kNotReadMark) {}

WindowsSensorKey::~WindowsSensorKey() = default;

bool WindowsSensorKey::OpenRegistry(WindowsRegistry& registry, const char* path) {
    for (const RegistryAccess access : {RegistryAccess::FullRead, RegistryAccess::QueryAndEnumerate,
                                        RegistryAccess::QueryValues}) {
        if (registry.OpenKey(path, access)) {
            return true;
        }
    }
    return false;
}

bool WindowsSensorKey::OpenKey(const std::string& path, RegistryAccess) {
    CloseKey();
    if (path != kSensorKeyPath) {
        return false;
    }
    const SensorSource wanted = settings_.source;
    const auto wants = [wanted](SensorSource source) {
        return wanted == SensorSource::Auto || wanted == source;
    };
    SourcesPresent present;
    present.everest = wants(SensorSource::Everest) && OpenRegistry(registry_, kSensorKeyPath);
    if (!present.everest) {
        present.aida64 = wants(SensorSource::Aida64) && OpenRegistry(registry_, kAida64KeyPath);
    }
    if (!present.everest && !present.aida64) {
        present.hwinfo = wants(SensorSource::Hwinfo) && OpenRegistry(registry_, kHwinfoKeyPath);
    }
    const bool askServer =
        wants(SensorSource::Lhm) && !present.everest && !present.aida64 && !present.hwinfo;
    if (askServer && server_ == nullptr) {
        server_ = std::make_unique<LocalJsonServer>(settings_.port);
    }
    if (server_ != nullptr) {
        server_->Want(askServer);
        present.lhm = askServer && server_->Answering();
    }
    const SensorSource picked = PickSensorSource(wanted, present, source_);
    if (picked == SensorSource::Everest && !present.everest) {
        return false; // as without the other sources: no key, no readings
    }
    if (picked != source_) {
        table_.Set({});
        tableReadAt_ = {};
    }
    if (!source_) {
        everestFromStart_ = picked == SensorSource::Everest;
    }
    source_ = picked;
    open_ = true;
    return true;
}

std::vector<std::string> WindowsSensorKey::ValueNames() {
    names_.clear();
    figures_.clear();
    if (!open_) {
        return names_;
    }
    const bool registryLayout =
        *source_ == SensorSource::Everest || *source_ == SensorSource::Aida64;
    if (registryLayout) {
        names_ = registry_.ValueNames();
    } else {
        tableReadAt_ = {};
        RefreshTable();
        names_ = table_.Names();
    }
    if (AddsSystemFigures(*source_)) {
        std::vector<std::string> added;
        for (std::size_t i = 0; i < kFigureIds.size(); ++i) {
            const std::string value = "Value." + std::string(kFigureIds[i]);
            const bool listed = std::ranges::any_of(names_, [&](const std::string& name) {
                return !NoCaseLess{}(name, value) && !NoCaseLess{}(value, name);
            });
            if (!listed &&
                (!settings_.shown || registryLayout ||
                 std::ranges::find(*settings_.shown, kFigureIds[i]) != settings_.shown->end())) {
                added.push_back("Label." + std::string(kFigureIds[i]));
                added.push_back(value);
                figures_.emplace_back(value, static_cast<Figure>(i));
                figures_.emplace_back(added[added.size() - 2], static_cast<Figure>(i));
            }
        }
        // The Linux program's order: its own figures first, then the monitors'.
        if (registryLayout) {
            names_.insert(names_.end(), added.begin(), added.end());
        } else {
            names_.insert(names_.begin(), added.begin(), added.end());
        }
    }
    return names_;
}

void WindowsSensorKey::RefreshTable() {
    const Clock::time_point now = Clock::now();
    if (tableReadAt_ != Clock::time_point{} && now - tableReadAt_ < kReadPeriod) {
        return;
    }
    tableReadAt_ = now;
    switch (*source_) {
    case SensorSource::Hwinfo: {
        if (!OpenRegistry(registry_, kHwinfoKeyPath)) {
            table_.MarkGone();
            break;
        }
        std::vector<ForeignReading> readings = HwinfoReadings([this](const std::string& name) {
            const ValueQuery read = registry_.ReadString(name, scratch_);
            return read.status == RegistryStatus::Ok ? std::optional(scratch_) : std::nullopt;
        });
        const std::vector<SourceReading> named = NameForeignReadings(readings);
        table_.Set(ChosenReadings(named, settings_.shown));
        break;
    }
    case SensorSource::Lhm: {
        const std::optional<LocalJsonServer::Answer> answer =
            server_ != nullptr ? server_->Latest() : std::nullopt;
        if (!answer || !answer->readings) {
            table_.MarkGone();
            break;
        }
        table_.Set(settings_.shown ? ChosenReadings(*answer->readings, settings_.shown)
                                   : DefaultReadings(*answer->readings));
        break;
    }
    default:
        break;
    }
}

std::optional<WindowsSensorKey::Figure> WindowsSensorKey::FigureNamed(std::string_view name) const {
    for (const auto& [figureName, figure] : figures_) {
        if (!NoCaseLess{}(figureName, name) && !NoCaseLess{}(name, figureName)) {
            return figure;
        }
    }
    return std::nullopt;
}

void WindowsSensorKey::FigureText(Figure figure, std::string& text) {
    switch (figure) {
    case Figure::Time:
        text = TimeOfDayText(platform::LocalTimeNow());
        return;
    case Figure::CpuUse: {
        const std::optional<CpuTimes> now = SampleSystemTimes();
        if (now && lastCpuTimes_) {
            if (const std::optional<int> percent = CpuUsePercent(*lastCpuTimes_, *now)) {
                lastCpuUse_ = PercentText(*percent);
                lastCpuTimes_ = now;
            }
        } else {
            lastCpuTimes_ = now;
        }
        text = lastCpuUse_;
        return;
    }
    case Figure::MemoryUse: {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        const std::optional<int> percent =
            GlobalMemoryStatusEx(&status)
                ? MemoryUsePercent(status.ullTotalPhys, status.ullAvailPhys)
                : std::nullopt;
        text = percent ? PercentText(*percent) : std::string(kNotReadMark);
        return;
    }
    }
}

ValueQuery WindowsSensorKey::QueryValueSize(const std::string& name) {
    const ValueQuery read = ReadString(name, scratch_);
    return {read.status, read.type,
            read.status == RegistryStatus::Ok ? scratch_.size() : read.size};
}

ValueQuery WindowsSensorKey::ReadValue(const std::string& name, std::span<std::uint8_t> buffer) {
    const ValueQuery read = ReadString(name, scratch_);
    if (read.status != RegistryStatus::Ok) {
        return read;
    }
    if (scratch_.size() > buffer.size()) {
        return {RegistryStatus::MoreData, read.type, scratch_.size()};
    }
    std::ranges::copy(scratch_, reinterpret_cast<char*>(buffer.data()));
    return {RegistryStatus::Ok, read.type, scratch_.size()};
}

ValueQuery WindowsSensorKey::ReadString(const std::string& name, std::string& data) {
    data.clear();
    if (!open_) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    if (const std::optional<Figure> figure = FigureNamed(name)) {
        const std::size_t index = static_cast<std::size_t>(*figure);
        if (name.starts_with("Label.")) {
            data = kFigureLabels[index];
        } else {
            FigureText(*figure, data);
        }
        return {RegistryStatus::Ok, RegistryType::String, data.size()};
    }
    switch (*source_) {
    case SensorSource::Everest:
        return registry_.ReadString(name, data);
    case SensorSource::Aida64: {
        const ValueQuery read = registry_.ReadString(name, data);
        if (read.status == RegistryStatus::NotFound && name.starts_with("Value.")) {
            // AIDA64 has closed or stopped writing: its lines stay, without a reading.
            data = kNotReadMark;
            return {RegistryStatus::Ok, RegistryType::String, data.size()};
        }
        return read;
    }
    default:
        break;
    }
    RefreshTable();
    if (const std::optional<std::string_view> text = table_.Find(name)) {
        data.assign(*text);
        return {RegistryStatus::Ok, RegistryType::String, data.size()};
    }
    if (name.starts_with("Value.")) {
        data = kNotReadMark;
        return {RegistryStatus::Ok, RegistryType::String, data.size()};
    }
    return {RegistryStatus::NotFound, RegistryType::None, 0};
}

bool WindowsSensorKey::ListingMayChange() const {
    // EVEREST's key there from the start is listed once, as it always was; one that appears
    // later may still be getting its values.
    return open_ && !(source_ == SensorSource::Everest && everestFromStart_);
}

void WindowsSensorKey::CloseKey() {
    registry_.CloseKey();
    open_ = false;
}

void WindowsSensorKey::WaitForServer(std::chrono::milliseconds deadline) {
    if (server_ != nullptr) {
        server_->WaitForFirstAsk(deadline);
    }
}

} // namespace corvatine
