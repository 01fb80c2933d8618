#include "app/scrUnit.h"

#include "app/AppIcon.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

using namespace corvatine;

namespace {
const QString kIconTip = QStringLiteral("Corvatine");
}

void TscrForm::CreatMyIcon() { seams_.notificationArea->addIcon(AppIcon(), kIconTip); }

void TscrForm::DestroyMyIcon() { seams_.notificationArea->removeIcon(); }

void TscrForm::HideMainForm() {
    // Without a notification area a hidden window could never be brought back, so there
    // it only goes down to the taskbar.
    if (!seams_.notificationArea->isAvailable()) {
        if (!isMinimized()) {
            showMinimized();
        }
        return;
    }
    hide(); // the taskbar button goes with the window
    CreatMyIcon();
}

void TscrForm::RestoreMainForm() {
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
    if (event == IconMouseEvent::LeftDoubleClick) {
        RestoreMainForm();
    }
}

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
        RestoreMainForm();
        HideMainForm();
        return;
    }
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
