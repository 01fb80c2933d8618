// corvatine.exe: the window on the Win32 API.

#include "shared/ErrorText.h"
#include "unicode/WideText.h"
#include "win32/MainWindow.h"

#include <commctrl.h>

#include <exception>
#include <string>

namespace {

using corvatine::win32::kRestoreRequestMessage;
using corvatine::win32::kRestoring;
using corvatine::win32::kWindowClass;

/// How long a start waits for a running copy to answer, or for a closing one to end.
constexpr DWORD kGiveUpAfterMilliseconds = 5000;

/// The name of the one copy a user runs on a desktop: the session's own namespace, the
/// desktop's name in it.
std::wstring InstanceName() {
    std::wstring desktop(256, L'\0');
    DWORD needed = 0;
    if (!GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop.data(),
                                   static_cast<DWORD>(desktop.size() * sizeof(wchar_t)), &needed)) {
        desktop = L"Default";
    }
    desktop.resize(desktop.find(L'\0'));
    return L"Local\\Corvatine-" + desktop;
}

/// Asks the running copy's window to come back; true when it says it does.
bool RunningCopyRestores() {
    const UINT request = RegisterWindowMessageW(kRestoreRequestMessage);
    for (HWND window = FindWindowExW(nullptr, nullptr, kWindowClass, nullptr); window;
         window = FindWindowExW(nullptr, window, kWindowClass, nullptr)) {
        // The window it brings back may come to the front: this start is the user's doing.
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        AllowSetForegroundWindow(owner);
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(window, request, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) != 0 &&
            static_cast<LRESULT>(answer) == kRestoring) {
            return true;
        }
    }
    return false;
}

/// Whether this start is the one copy: it then holds `mutex` until it ends. Otherwise the
/// running copy was asked to bring its window back. A copy that is closing is waited for,
/// and one that never answers is given up on: this start then runs beside it.
bool BecomesTheOneCopy(HANDLE mutex) {
    const ULONGLONG giveUpAt = GetTickCount64() + kGiveUpAfterMilliseconds;
    for (;;) {
        // An owner that ended without letting go (killed) leaves it abandoned: ours now.
        const DWORD taken = WaitForSingleObject(mutex, 50);
        if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED || taken == WAIT_FAILED) {
            return true;
        }
        if (RunningCopyRestores()) {
            return false;
        }
        if (GetTickCount64() >= giveUpAt) {
            return true;
        }
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // Held by this thread until the process ends, however it ends.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, InstanceName().c_str());
    if (mutex != nullptr && !BecomesTheOneCopy(mutex)) {
        return 0;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                                                       ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        corvatine::win32::MainWindow window(instance);
        window.show(showCommand);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // The dialog manager moves the focus with Tab and the arrow keys.
            if (window.handle() == nullptr || !IsDialogMessageW(window.handle(), &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        return window.exitStatus();
    } catch (const std::exception& error) {
        const std::wstring text = corvatine::ErrorBoxText(corvatine::WideFromUtf8(error.what()));
        MessageBoxW(nullptr, text.c_str(),
                    reinterpret_cast<const wchar_t*>(corvatine::kProgramTitle),
                    MB_OK | MB_ICONERROR);
        return 1;
    }
}
