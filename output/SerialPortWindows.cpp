#include "output/SerialPort.h"

#include "unicode/WideText.h"

#include <windows.h>

#include <algorithm>
#include <functional>

namespace corvatine::panel {

namespace {

using Clock = std::chrono::steady_clock;

/// Each read returns once a byte has come, or after this long: the wait of read() is made of
/// them, so that a read never outlasts its limit by more.
constexpr DWORD kReadSliceMs = 20;

std::string SystemError(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = text != nullptr ? text : L"";
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
        wide.pop_back();
    }
    if (wide.empty()) {
        return "system error " + std::to_string(error);
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

/// The device name to open: COM3 becomes \\.\COM3, which also reaches COM10 and above.
std::wstring DeviceName(const std::string& port) {
    return port.starts_with("\\\\.\\") ? WideFromUtf8(port) : L"\\\\.\\" + WideFromUtf8(port);
}

bool IsComName(const std::string& port) {
    std::string name = port.starts_with("\\\\.\\") ? port.substr(4) : port;
    std::ranges::transform(name, name.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return name.size() > 3 && name.starts_with("COM") &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

class WindowsSerialPort : public SerialPort {
public:
    explicit WindowsSerialPort(HANDLE handle)
        : handle_(handle), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          interrupt_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WindowsSerialPort() override {
        CloseHandle(handle_);
        CloseHandle(done_);
        CloseHandle(interrupt_);
    }
    WindowsSerialPort(const WindowsSerialPort&) = delete;
    WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

    void write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit,
               const std::function<void()>& overdue) override {
        const Clock::time_point deadline = Clock::now() + limit;
        bool late = false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const DWORD wait =
                late ? INFINITE : static_cast<DWORD>(std::max<long long>(0, left.count()));
            // Past the limit with someone told, the write goes on waiting rather than be
            // cancelled: a cancelled write may have put bytes on the link it cannot count.
            const std::function<void()> onLate = overdue ? [&] {
                late = true;
                overdue();
            } : std::function<void()>();
            const DWORD wrote = transfer(true, const_cast<std::uint8_t*>(bytes.data()) + done,
                                         bytes.size() - done, wait, done, late ? nullptr : &onLate);
            done += wrote;
            if (wrote == 0 && !late && Clock::now() >= deadline) {
                throw LinkFailure(
                    "a write waited longer than " + std::to_string(limit.count()) + " ms", done);
            }
        }
    }

    Bytes read(std::size_t count, std::chrono::milliseconds limit) override {
        const Clock::time_point deadline = Clock::now() + limit;
        Bytes got(count);
        std::size_t have = 0;
        while (have < count && Clock::now() < deadline) {
            have += transfer(false, got.data() + have, count - have, kReadSliceMs * 2, 0, nullptr);
        }
        got.resize(have);
        return got;
    }

    void discardInput() override { PurgeComm(handle_, PURGE_RXCLEAR); }
    void interrupt() override { SetEvent(interrupt_); }
    void clearInterrupt() override { ResetEvent(interrupt_); }

private:
    /// One overlapped write or read, waited for at most `waitMs`, or until interrupt():
    /// what it moved. When `late` is given, it is called at `waitMs` and the wait goes on
    /// without end. Throws LinkFailure for a failed port or an interrupt.
    DWORD transfer(bool writing, std::uint8_t* data, std::size_t size, DWORD waitMs,
                   std::size_t writtenBefore, const std::function<void()>* late) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = done_;
        ResetEvent(done_);
        const DWORD length = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        const BOOL started = writing ? WriteFile(handle_, data, length, nullptr, &overlapped)
                                     : ReadFile(handle_, data, length, nullptr, &overlapped);
        if (!started && GetLastError() != ERROR_IO_PENDING) {
            throw LinkFailure(SystemError(GetLastError()), writtenBefore);
        }
        const HANDLE waits[2] = {done_, interrupt_};
        DWORD woke = WaitForMultipleObjects(2, waits, FALSE, waitMs);
        if (woke == WAIT_TIMEOUT && late != nullptr && *late) {
            (*late)();
            woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        }
        if (woke != WAIT_OBJECT_0) {
            CancelIoEx(handle_, &overlapped);
        }
        DWORD moved = 0;
        if (!GetOverlappedResult(handle_, &overlapped, &moved, TRUE) &&
            GetLastError() != ERROR_OPERATION_ABORTED) {
            throw LinkFailure(SystemError(GetLastError()), writtenBefore + (writing ? moved : 0));
        }
        if (woke == WAIT_OBJECT_0 + 1) {
            throw LinkFailure("the program is ending", writtenBefore + (writing ? moved : 0));
        }
        return moved;
    }

    HANDLE handle_;
    HANDLE done_;
    HANDLE interrupt_;
};

} // namespace

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path) {
    // A file or folder of that name is never opened: no serial port has one.
    if (!IsComName(path)) {
        const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            throw LinkFailure((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                  ? "it is a directory, not a serial port"
                                  : "it is a regular file, not a serial port");
        }
    }
    const HANDLE handle = CreateFileW(DeviceName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw LinkFailure(SystemError(GetLastError()));
    }
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (GetFileType(handle) != FILE_TYPE_CHAR || !GetCommState(handle, &settings)) {
        CloseHandle(handle);
        throw LinkFailure("it is a device that is no serial port");
    }
    settings.BaudRate = kBaudRate;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = TRUE;
    settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    // A read returns once any byte has come, or after kReadSliceMs with none; writes are
    // bounded by the wait for them.
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, kReadSliceMs, 0, 0};
    if (!SetCommState(handle, &settings) || !SetCommTimeouts(handle, &timeouts)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        throw LinkFailure(SystemError(error));
    }
    return std::make_unique<WindowsSerialPort>(handle);
}

std::string PortIdentity(const std::string& path) {
    // The kernel's device behind the name: \Device\USBSER000 while the panel is there.
    std::string name = path.starts_with("\\\\.\\") ? path.substr(4) : path;
    wchar_t target[1024];
    if (QueryDosDeviceW(WideFromUtf8(name).c_str(), target, 1024) == 0) {
        return {};
    }
    std::wstring wide(target);
    return std::string(wide.begin(), wide.end());
}

} // namespace corvatine::panel
