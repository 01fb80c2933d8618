#include "win32/NotificationIcon.h"

#include "shared/ErrorText.h"

#include <shellapi.h>

#include <algorithm>
#include <iterator>

namespace corvatine::win32 {

NotificationIcon::NotificationIcon(HWND window, HICON icon) {
    data_.cbSize = sizeof data_;
    data_.hWnd = window;
    data_.uID = 1;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kIconMessage;
    data_.hIcon = icon;
    std::copy(std::begin(kProgramTitle), std::end(kProgramTitle), data_.szTip);
}

NotificationIcon::~NotificationIcon() { remove(); }

bool NotificationIcon::add() {
    if (!shown_) {
        shown_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    }
    return shown_;
}

void NotificationIcon::remove() {
    if (shown_) {
        Shell_NotifyIconW(NIM_DELETE, &data_);
        shown_ = false;
    }
}

void NotificationIcon::taskbarRecreated() {
    if (!shown_) {
        return;
    }
    // The message also comes while the icon is still there (a shell that kept it, a second
    // message): the add is then refused, and the icon there is the one kept.
    if (Shell_NotifyIconW(NIM_ADD, &data_) == FALSE) {
        shown_ = Shell_NotifyIconW(NIM_MODIFY, &data_) != FALSE;
    }
}

} // namespace corvatine::win32
