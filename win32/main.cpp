// corvatine.exe: the window on the Win32 API.

#include "shared/ErrorText.h"
#include "win32/MainWindow.h"
#include "win32/WideText.h"

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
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
        const std::wstring text =
            corvatine::ErrorBoxText(corvatine::win32::WideFromUtf8(error.what()));
        MessageBoxW(nullptr, text.c_str(),
                    reinterpret_cast<const wchar_t*>(corvatine::kProgramTitle),
                    MB_OK | MB_ICONERROR);
        return 1;
    }
}
