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
//   corvatine_window_probe rows TITLE       the rows of the list in the dialog with that
//                                           caption, one a line: "x" or "-" for its check
//                                           box, then its columns' texts, tab-separated
//   corvatine_window_probe cell TITLE ROW COLUMN  where that cell of the dialog's list is on
//                                           the screen: X Y W H (column 0: its check box)
//   corvatine_window_probe button TITLE TEXT  the centre of the dialog's button with TEXT: X Y
//   corvatine_window_probe cancel TITLE     presses Cancel in the dialog with that caption
//   corvatine_window_probe tip TITLE        the text of the tooltip the window shows now
//   corvatine_window_probe open-readings TITLE  chooses the readings menu item of the window
//                                           and prints the milliseconds until its dialog
//                                           answers, and until it has drawn itself, and the
//                                           number of rows it lists
// Exits with 1 when no such window is there.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>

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
// The command of the readings item of the program's menus (win32/WindowMessages.h).
constexpr WPARAM kReadingsMenuItem = 300;
constexpr wchar_t kReadingsTitle[] = L"Readings";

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

/// Memory in another process, for the list view's messages that take a pointer.
class RemoteMemory {
public:
    RemoteMemory(HWND window, std::size_t size) : size_(size) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
        if (process_)
            address_ = static_cast<char*>(
                VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteMemory() {
        if (address_)
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_)
            CloseHandle(process_);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    bool ok() const { return address_ != nullptr; }
    char* at(std::size_t offset) const { return address_ + offset; }
    bool write(std::size_t offset, const void* data, std::size_t size) const {
        return offset + size <= size_ &&
               WriteProcessMemory(process_, at(offset), data, size, nullptr);
    }
    bool read(std::size_t offset, void* data, std::size_t size) const {
        return offset + size <= size_ &&
               ReadProcessMemory(process_, at(offset), data, size, nullptr);
    }

private:
    HANDLE process_ = nullptr;
    char* address_ = nullptr;
    std::size_t size_;
};

constexpr std::size_t kTextOffset = 512;
constexpr int kTextLength = 1024;

std::wstring CellText(HWND list, const RemoteMemory& memory, int row, int column) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(memory.at(kTextOffset));
    item.cchTextMax = kTextLength;
    if (!memory.write(0, &item, sizeof item))
        return {};
    const auto length = static_cast<std::size_t>(
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(memory.at(0))));
    std::wstring text(length, L'\0');
    memory.read(kTextOffset, text.data(), length * sizeof(wchar_t));
    return text;
}

HWND DialogList(const wchar_t* title) {
    const HWND dialog = FindWindowW(L"#32770", title);
    return dialog ? FindWindowExW(dialog, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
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
    if (command == L"rows" || (command == L"cell" && argc == 5)) {
        const HWND list = DialogList(title);
        if (!list)
            return 1;
        const RemoteMemory memory(list, kTextOffset + kTextLength * sizeof(wchar_t));
        if (!memory.ok())
            return 1;
        if (command == L"cell") {
            const int row = _wtoi(argv[3]);
            const int column = _wtoi(argv[4]);
            RECT cell{};
            cell.top = column;
            // The check box lies left of the first column's label.
            cell.left = column == 0 ? LVIR_ICON : LVIR_BOUNDS;
            if (!memory.write(0, &cell, sizeof cell) ||
                !SendMessageW(list, LVM_GETSUBITEMRECT, row,
                              reinterpret_cast<LPARAM>(memory.at(0))) ||
                !memory.read(0, &cell, sizeof cell))
                return 1;
            if (column == 0) {
                // Its check box is the state image just left of its (empty) icon.
                cell.right = cell.left;
                cell.left -= GetSystemMetrics(SM_CXSMICON);
            }
            POINT origin{cell.left, cell.top};
            ClientToScreen(list, &origin);
            std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, cell.right - cell.left,
                        cell.bottom - cell.top);
            return 0;
        }
        const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row) {
            const auto state = SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
            std::string line = (state >> 12) == 2 ? "x" : "-";
            for (int column = 1; column < columns; ++column)
                line += "\t" + Utf8(CellText(list, memory, row, column));
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    if (command == L"button" && argc == 4) {
        const HWND dialog = FindWindowW(L"#32770", title);
        const HWND button = dialog ? FindWindowExW(dialog, nullptr, L"Button", argv[3]) : nullptr;
        RECT place{};
        if (!button || !GetWindowRect(button, &place))
            return 1;
        std::printf("%ld %ld\n", (place.left + place.right) / 2, (place.top + place.bottom) / 2);
        return 0;
    }
    if (command == L"cancel") {
        const HWND dialog = FindWindowW(L"#32770", title);
        if (!dialog)
            return 1;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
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
    if (command == L"tip") {
        HWND tips = nullptr;
        for (HWND found = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); found;
             found = FindWindowExW(nullptr, found, TOOLTIPS_CLASSW, nullptr)) {
            if (GetWindow(found, GW_OWNER) == window && IsWindowVisible(found))
                tips = found;
        }
        if (!tips)
            return 1;
        const RemoteMemory memory(tips, kTextOffset + kTextLength * sizeof(wchar_t));
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.lpszText = reinterpret_cast<wchar_t*>(memory.at(kTextOffset));
        std::wstring text(kTextLength, L'\0');
        if (!memory.ok() || !memory.write(0, &tool, sizeof tool) ||
            !memory.write(kTextOffset, text.data(), text.size() * sizeof(wchar_t)) ||
            !SendMessageW(tips, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(memory.at(0))) ||
            !memory.read(kTextOffset, text.data(), text.size() * sizeof(wchar_t)))
            return 1;
        text.resize(text.find(L'\0'));
        std::printf("%s\n", Utf8(text).c_str());
        return 0;
    }
    if (command == L"open-readings") {
        // A dialog still closing would be taken for the new one.
        if (DialogList(kReadingsTitle))
            return 1;
        LARGE_INTEGER frequency, start, answered, drawn;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        PostMessageW(window, WM_COMMAND, kReadingsMenuItem, 0);
        HWND list = nullptr;
        for (int tries = 0; !list && tries < 20000; ++tries) {
            list = DialogList(kReadingsTitle);
            if (!list)
                Sleep(1);
        }
        if (!list)
            return 1;
        // Answered from the dialog's own message loop: made, filled and shown.
        const auto rows = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        QueryPerformanceCounter(&answered);
        // Its first drawing, made now rather than when its thread is idle.
        RedrawWindow(GetParent(list), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        SendMessageW(list, WM_NULL, 0, 0);
        QueryPerformanceCounter(&drawn);
        const auto milliseconds = [&](const LARGE_INTEGER& at) {
            return double(at.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
        };
        std::printf("%.1f %.1f %lld\n", milliseconds(answered), milliseconds(drawn),
                    static_cast<long long>(rows));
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
