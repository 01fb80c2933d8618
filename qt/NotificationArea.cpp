#include "qt/NotificationArea.h"

#include "app/ReadingsDialog.h"

#include "qt/TrayPresence.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace corvatine {

namespace {

IconMouseEvent FromActivation(QSystemTrayIcon::ActivationReason reason, TrayProtocol protocol) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A StatusNotifierItem host reports each click as an activation, never as a
        // double-click: there it is the user's way back.
        return protocol == TrayProtocol::StatusNotifier ? IconMouseEvent::Activate
                                                        : IconMouseEvent::LeftClick;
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

SystemTrayArea::~SystemTrayArea() { delete menu_; }

// Asked first when the window first hides, seconds after start: looking for a tray asks
// the session bus and the X server, which the window's first paint need not wait for.
bool SystemTrayArea::isAvailable() {
    if (presence_ == nullptr) {
        presence_ = std::make_unique<TrayPresence>();
        connect(presence_.get(), &TrayPresence::changed, this, &SystemTrayArea::presenceChanged);
    }
    presenceChanged();
    return available_;
}

void SystemTrayArea::presenceChanged() {
    const bool statusNotifier = presence_->statusNotifierHost();
    if (protocol_ == TrayProtocol::Unknown && statusNotifier) {
        protocol_ = TrayProtocol::StatusNotifier;
    }
    // The X server is asked once: a StatusNotifierItem icon never docks into an X11 tray.
    const bool xembed = protocol_ != TrayProtocol::StatusNotifier && presence_->xembedTray();
    if (protocol_ == TrayProtocol::Unknown && xembed) {
        protocol_ = TrayProtocol::XEmbed;
    }
    const bool available = protocol_ == TrayProtocol::StatusNotifier ? statusNotifier : xembed;
    // A StatusNotifierItem host is followed on the bus; the X11 tray is looked for while
    // there is none, or while the icon in it is the only way back to the window.
    const bool iconShown = icon_ != nullptr && icon_->isVisible();
    presence_->setPolling(protocol_ != TrayProtocol::StatusNotifier && (!available || iconShown));
    if (available != available_) {
        available_ = available;
        emit availabilityChanged(available_);
    }
}

QSystemTrayIcon* SystemTrayArea::trayIcon() {
    if (icon_ == nullptr) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    emit iconMouseEvent(FromActivation(reason, protocol_));
                });
        // The X11 tray keeps the icon's rules of old: a double-click, and nothing else.
        // A StatusNotifierItem host shows the item's menu on a right-click, and an item
        // without one leaves the user no way to quit.
        if (protocol_ == TrayProtocol::StatusNotifier) {
            menu_ = new QMenu;
            connect(menu_->addAction(QStringLiteral("Show")), &QAction::triggered, this,
                    [this] { emit menuChosen(IconMenuChoice::Show); });
            connect(menu_->addAction(QString::fromUtf8(kReadingsMenuText)), &QAction::triggered,
                    this, [this] { emit menuChosen(IconMenuChoice::Readings); });
            connect(menu_->addAction(QStringLiteral("Quit")), &QAction::triggered, this,
                    [this] { emit menuChosen(IconMenuChoice::Quit); });
            icon_->setContextMenu(menu_);
        }
    }
    return icon_;
}

// One icon object lives as long as the area and is only shown and hidden: the icon is
// removed from within its own double-click, where deleting it would pull the object
// out from under the signal being delivered.
void SystemTrayArea::addIcon(const QIcon& icon, const QString& tip) {
    QSystemTrayIcon* shown = trayIcon();
    shown->setIcon(icon);
    shown->setToolTip(tip);
    shown->show();
    presenceChanged();
}

void SystemTrayArea::removeIcon() {
    if (icon_ != nullptr) {
        icon_->hide();
        presenceChanged();
    }
}

} // namespace corvatine
