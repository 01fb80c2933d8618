#include "app/scrUnit.h"

#include "app/AppIcon.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindowStateChangeEvent>

using namespace corvatine;

namespace {
const QString kIconTip = QStringLiteral("Corvatine");
}

void TscrForm::CreatMyIcon() { seams_.notificationArea->addIcon(AppIcon(), kIconTip); }

void TscrForm::DestroyMyIcon() { seams_.notificationArea->removeIcon(); }

void TscrForm::HideMainForm() {
    // Without a notification area a hidden window could never be brought back, and on some
    // desktops (GNOME, weston) a minimised one cannot either: it stays where it is, and the
    // user may minimise it as any other window.
    if (!seams_.notificationArea->isAvailable()) {
        return;
    }
    hide(); // the taskbar button goes with the window
    CreatMyIcon();
}

void TscrForm::RestoreMainForm() {
    hideWhenTrayAppears_ = false;
    // A Wayland client can minimise its window but never bring it back, nor raise it: only a
    // window mapped anew comes back, and in front.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && isVisible()) {
        hide();
    }
    showNormal();
    DestroyMyIcon();
    raise();
    activateWindow();
    // A window manager stacks the window it maps anew over everything, boxes that belong to
    // it included; a box left under it would be out of sight while the window takes no
    // click, so the boxes go back on top of it.
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) {
            dialog->raise();
            dialog->activateWindow();
        }
    }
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
    if (!isVisible()) {
        // Its icon went with the notification area: the window is back, and goes into the
        // next one that appears.
        RestoreMainForm();
        hideWhenTrayAppears_ = true;
    }
}

void TscrForm::ShowMenuItemClick() { RestoreMainForm(); }

void TscrForm::QuitMenuItemClick() { close(); }

void TscrForm::ApplicationEvents1Minimize() {
    if (!seams_.notificationArea->isAvailable()) {
        return; // minimised is as far out of the way as the window can go here
    }
    restoreThenHide();
}

void TscrForm::Timer3Timer() {
    Timer3->setEnabled(false);
    restoreThenHide();
}

void TscrForm::restoreThenHide() {
    if (!seams_.notificationArea->isAvailable()) {
        hideWhenTrayAppears_ = true;
        return;
    }
    hideWhenTrayAppears_ = false;
    // Restoring first removes an icon already shown, so there is never a second one, and
    // RestoreMainForm brings the window back in its normal state whatever state it left
    // in. The window is not put on screen in between, only to be taken off again: shown and
    // hidden at once, it races the window manager, which may map it after the hide.
    DestroyMyIcon();
    HideMainForm();
}

void TscrForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) {
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (change->oldState() & Qt::WindowMinimized) {
        return;
    }
    // Handled once the minimising has finished, as the application's minimise event is.
    QTimer::singleShot(0, this, [this] { run([this] { ApplicationEvents1Minimize(); }); });
}
