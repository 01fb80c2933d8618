#include "tray/NotificationArea.h"

#include <QSystemTrayIcon>

namespace corvatine {

namespace {

IconMouseEvent FromActivation(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return IconMouseEvent::LeftClick;
    case QSystemTrayIcon::DoubleClick:
        return IconMouseEvent::LeftDoubleClick;
    case QSystemTrayIcon::Context:
        return IconMouseEvent::RightClick;
    case QSystemTrayIcon::MiddleClick:
        return IconMouseEvent::MiddleClick;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return IconMouseEvent::Other;
}

} // namespace

SystemTrayArea::SystemTrayArea(QObject* parent) : NotificationArea(parent) {}

// Made when the icon is first added, seconds after start: making it asks the session bus
// whether a notification host is there, which the window's first paint need not wait for.
QSystemTrayIcon* SystemTrayArea::trayIcon() {
    if (icon_ == nullptr) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    emit iconMouseEvent(FromActivation(reason));
                });
    }
    return icon_;
}

SystemTrayArea::~SystemTrayArea() = default;

bool SystemTrayArea::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

// One icon object lives as long as the area and is only shown and hidden: the icon is
// removed from within its own double-click, where deleting it would pull the object
// out from under the signal being delivered.
void SystemTrayArea::addIcon(const QIcon& icon, const QString& tip) {
    QSystemTrayIcon* shown = trayIcon();
    shown->setIcon(icon);
    shown->setToolTip(tip);
    shown->show();
}

void SystemTrayArea::removeIcon() {
    if (icon_ != nullptr) {
        icon_->hide();
    }
}

} // namespace corvatine
