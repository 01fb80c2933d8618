// The controls window: a bare Win32 window with the common controls of Corvatine's form in
// their places, fonts and tooltips, and nothing else. scripts/measure-windows runs it under
// the same Wine as corvatine.exe, so that what Wine's own controls cost apart from the
// program is known.

#include <windows.h>

#include <commctrl.h>

#include <iterator>
#include <utility>

namespace {

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                                                       ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(RGB(0xA0, 0xA0, 0xA4));
    windowClass.lpszClassName = L"CorvatineControlsWindow";
    RegisterClassExW(&windowClass);
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, 176, 315};
    AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_CONTROLPARENT);
    HWND window =
        CreateWindowExW(WS_EX_CONTROLPARENT, windowClass.lpszClassName, L"Corvatine controls",
                        kStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                        frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    HFONT font =
        CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Sans Serif");
    struct Control {
        const wchar_t* windowClass;
        const wchar_t* caption;
        DWORD style;
        int x, y, width, height;
    };
    const Control form[] = {
        {WC_BUTTONW, L"Graph Mode", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, 8, 144, 89, 17},
        {WC_STATICW, L"Color", SS_LEFT, 117, 145, 30, 13},
        {WC_STATICW, L"", SS_NOTIFY | SS_BLACKFRAME, 155, 145, 14, 14},
        {WC_BUTTONW, L"Text Mode", BS_RADIOBUTTON, 8, 168, 89, 17},
        {WC_BUTTONW, L"Bold", BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT | WS_TABSTOP | WS_GROUP, 119,
         168, 49, 17},
        {WC_BUTTONW, L"STOP", BS_RADIOBUTTON, 8, 192, 65, 17},
        {WC_BUTTONW, L"Full String",
         BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT | WS_TABSTOP | WS_GROUP, 87, 192, 81, 17},
        {WC_COMBOBOXW, L"Courier",
         CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 8, 216, 161, 200},
        {WC_EDITW, L"10", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 8, 248, 41, 22},
        {WC_STATICW, L"X", SS_LEFT, 56, 252, 9, 13},
        {WC_BUTTONW, L"LOGO", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 104, 248, 65, 25},
        {WC_EDITW, L"6", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 8, 280, 41, 22},
        {WC_STATICW, L"Y", SS_LEFT, 56, 284, 9, 13},
        {WC_BUTTONW, L"Clear", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 104, 280, 65, 25},
    };
    HWND made[std::size(form)] = {};
    for (std::size_t i = 0; i < std::size(form); ++i) {
        const Control& control = form[i];
        made[i] =
            CreateWindowExW(0, control.windowClass, control.caption,
                            WS_CHILD | WS_VISIBLE | control.style, control.x, control.y,
                            control.width, control.height, window, nullptr, instance, nullptr);
        SendMessageW(made[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The spin boxes' arrows, inside their edits' right edges.
    for (const std::size_t edit : {std::size_t{8}, std::size_t{11}}) {
        HWND arrows = CreateWindowExW(0, UPDOWN_CLASSW, L"",
                                      WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS |
                                          UDS_NOTHOUSANDS,
                                      0, 0, 0, 0, window, nullptr, instance, nullptr);
        SendMessageW(arrows, UDM_SETRANGE32, 0, 255);
        SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(made[edit]), 0);
    }
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window,
                                nullptr, instance, nullptr);
    for (const auto& [control, text] :
         {std::pair{made[2], L"Select Color"}, std::pair{made[7], L"Select Font"},
          std::pair{made[10], L"Load BackScreen"}}) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = const_cast<wchar_t*>(text);
        SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    ShowWindow(window, showCommand);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(font);
    return 0;
}
