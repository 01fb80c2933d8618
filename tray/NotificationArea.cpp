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

SystemTrayArea::SystemTrayArea(QObject* parent)
    : NotificationArea(parent), icon_(new QSystemTrayIcon(this)) {
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                emit iconMouseEvent(FromActivation(reason));
            });
}

SystemTrayArea::~SystemTrayArea() = default;

bool SystemTrayArea::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

// One icon object lives as long as the area and is only shown and hidden: the icon is
// removed from within its own double-click, where deleting it would pull the object
// out from under the signal being delivered.
void SystemTrayArea::addIcon(const QIcon& icon, const QString& tip) {
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

void SystemTrayArea::removeIcon() { icon_->hide(); }

} // namespace corvatine
