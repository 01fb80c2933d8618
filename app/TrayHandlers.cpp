#include "app/TscrForm.h"

namespace corvatine {

void TscrForm::HideMainForm() {
    // Without a notification area a hidden window could never be brought back, and on some
    // desktops (GNOME, weston) a minimised one cannot either.
    if (!view_.notificationAreaAvailable() || !view_.addNotificationIcon()) {
        view_.keepWithoutNotificationArea();
        return;
    }
    view_.hideWindow(); // the taskbar button goes with the window
}

void TscrForm::RestoreMainForm() {
    hideWhenTrayAppears_ = false;
    view_.removeNotificationIcon();
    view_.restoreWindow();
}

void TscrForm::WMIcon(IconMouseEvent event) {
    if (event == IconMouseEvent::LeftDoubleClick || event == IconMouseEvent::Activate) {
        RestoreMainForm();
    }
}

void TscrForm::NotificationAreaChange(bool available) {
    if (available) {
        if (hideWhenTrayAppears_) {
            restoreThenHide();
        }
        return;
    }
    if (view_.windowHidden()) {
        // Its icon went with the notification area: the window is back, and goes into the
        // next one that appears.
        RestoreMainForm();
        hideWhenTrayAppears_ = true;
    }
}

void TscrForm::ShowMenuItemClick() { RestoreMainForm(); }

void TscrForm::QuitMenuItemClick() { view_.closeWindow(); }

void TscrForm::ApplicationEvents1Minimize() {
    if (!view_.notificationAreaAvailable()) {
        return; // minimised is as far out of the way as the window can go here
    }
    restoreThenHide();
}

void TscrForm::Timer3Timer() {
    view_.setTimer(FormTimer::Hide, false);
    restoreThenHide();
}

void TscrForm::restoreThenHide() {
    if (!view_.notificationAreaAvailable()) {
        hideWhenTrayAppears_ = true;
        return;
    }
    hideWhenTrayAppears_ = false;
    // Removing the icon first means there is never a second one; the window is not put on
    // screen in between, only to be taken off again: shown and hidden at once, it races the
    // window manager, which may map it after the hide.
    view_.removeNotificationIcon();
    HideMainForm();
}

} // namespace corvatine
