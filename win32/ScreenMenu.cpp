// The screen's own menu and tooltip, and the readings dialog they lead to.

#include "shared/Screen.h"
#include "unicode/WideText.h"
#include "win32/MainWindow.h"
#include "win32/ReadingsWindow.h"
#include "win32/WindowMessages.h"

#include <commctrl.h>
#include <windowsx.h>

namespace corvatine::win32 {

namespace {

/// The screen's tool in the window's tooltip control; the controls' tools are their handles.
constexpr UINT_PTR kScreenTool = 1;

} // namespace

bool MainWindow::editReadings(ReadingsDialog& dialog) {
    return EditReadings(window_, instance_, dialog);
}

RECT MainWindow::screenArea() const { return {0, 0, scaled(kScreenWidth), scaled(kScreenHeight)}; }

void MainWindow::addScreenToolTip() {
    const std::wstring text = WideFromUtf8(kScreenToolTip);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = kScreenTool;
    tool.rect = screenArea();
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::placeScreenToolTip() {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = kScreenTool;
    tool.rect = screenArea();
    SendMessageW(toolTips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT MainWindow::onContextMenu(WPARAM wParam, LPARAM lParam) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const RECT screen = screenArea();
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: the menu opens at the screen's corner.
        at = {screen.left, screen.top};
        ClientToScreen(window_, &at);
    } else {
        POINT inWindow = at;
        ScreenToClient(window_, &inWindow);
        if (!PtInRect(&screen, inWindow)) {
            return DefWindowProcW(window_, WM_CONTEXTMENU, wParam, lParam);
        }
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return 0;
    }
    AppendMenuW(menu, MF_STRING, kReadingsMenuItem, WideFromUtf8(kReadingsMenuText).c_str());
    // The choice comes back as WM_COMMAND, so the dialog opens once the menu has gone.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window_,
                   nullptr);
    DestroyMenu(menu);
    return 0;
}

} // namespace corvatine::win32
