#pragma once

#include <windows.h>

#include <shellapi.h>

namespace corvatine::win32 {

/// The message the notification-area icon sends its window for the mouse: WM_USER + 123,
/// the mouse message in lParam.
inline constexpr UINT kIconMessage = WM_USER + 123;
static_assert(kIconMessage == 1147);

/// The program's icon in the notification area, shown while the window is hidden.
class NotificationIcon {
public:
    NotificationIcon(HWND window, HICON icon);
    ~NotificationIcon();
    NotificationIcon(const NotificationIcon&) = delete;
    NotificationIcon& operator=(const NotificationIcon&) = delete;

    /// Puts the icon into the notification area; false when there is none to take it.
    bool add();
    void remove();
    /// The taskbar was made again (Explorer restarted): a shown icon is put back, or kept
    /// where it is still there, so there is always exactly one.
    void taskbarRecreated();

private:
    NOTIFYICONDATAW data_{};
    bool shown_ = false;
};

} // namespace corvatine::win32
