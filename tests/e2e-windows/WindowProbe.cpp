// What the end-to-end tests under Wine cannot learn from the X side: run under Wine beside
// the program, it finds the program's windows by their titles and reports or acts on them.
//   corvatine_window_probe client TITLE     the window's client area on the screen: X Y W H
//   corvatine_window_probe box-text TITLE   the text of the message box with that caption
//   corvatine_window_probe close TITLE      closes the window as its close box does
//   corvatine_window_probe show TITLE       shows the window again after it has hidden itself
//   corvatine_window_probe dismiss TITLE    presses OK in the message box with that caption
//   corvatine_window_probe choose-file TITLE PATH  types PATH as the file name of the open
//                                           dialog with that caption and presses Open
//   corvatine_window_probe taskbar-created TITLE  tells the window twice that the taskbar
//                                           was made again, as a restarted shell does
//   corvatine_window_probe hold FILE MS [read]  holds FILE open for MS milliseconds, sharing
//                                           nothing, or reading only, as an editor may
// Exits with 1 when no such window is there.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;
// The file name box of the open dialog: a combo box (cmb13) or, in older templates, an
// edit (edt1).
constexpr int kFileNameComboId = 0x47C;
constexpr int kFileNameEditId = 0x480;

std::string Utf8(std::wstring_view wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: corvatine_window_probe client|box-text|close|show|dismiss|choose-file|"
                   "taskbar-created TITLE\n",
                   stderr);
        return 2;
    }
    const std::wstring_view command = argv[1];
    if (command == L"hold" && (argc == 4 || argc == 5)) {
        const DWORD share =
            argc == 5 && std::wstring_view(argv[4]) == L"read" ? FILE_SHARE_READ : 0;
        const HANDLE file = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        std::puts("held");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(_wtoi(argv[3])));
        CloseHandle(file);
        return 0;
    }
    const wchar_t* title = argv[2];
    if (command == L"box-text") {
        const HWND box = FindWindowW(L"#32770", title);
        if (!box)
            return 1;
        const HWND text = GetDlgItem(box, kMessageBoxTextId);
        if (!text)
            return 1;
        std::printf("%s\n", Utf8(TextOf(text)).c_str());
        return 0;
    }
    if (command == L"choose-file" && argc == 4) {
        const HWND dialog = FindWindowW(L"#32770", title);
        if (!dialog)
            return 1;
        HWND name = GetDlgItem(dialog, kFileNameComboId);
        if (!name)
            name = GetDlgItem(dialog, kFileNameEditId);
        if (!name || !SetWindowTextW(name, argv[3]))
            return 1;
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (command == L"dismiss") {
        const HWND box = FindWindowW(L"#32770", title);
        if (!box)
            return 1;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    // Dialogs share the title; the program's own window is of another class.
    HWND window = nullptr;
    for (HWND found = FindWindowExW(nullptr, nullptr, nullptr, title); found;
         found = FindWindowExW(nullptr, found, nullptr, title)) {
        wchar_t className[64] = {};
        GetClassNameW(found, className, 64);
        if (std::wstring_view(className) != L"#32770") {
            window = found;
            break;
        }
    }
    if (!window)
        return 1;
    if (command == L"client") {
        RECT client{};
        POINT origin{0, 0};
        GetClientRect(window, &client);
        ClientToScreen(window, &origin);
        std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
        return 0;
    }
    if (command == L"show") {
        ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
        return 0;
    }
    if (command == L"close") {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (command == L"taskbar-created") {
        const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        for (int time = 0; time < 2; ++time)
            SendMessageW(window, taskbarCreated, 0, 0);
        return 0;
    }
    return 2;
}
