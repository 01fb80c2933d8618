#pragma once

#include "app/IconEvents.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace corvatine {

/// The desktop's notification area: one icon with a tooltip, and the mouse events on it.
/// A notification area may appear after start (the desktop's panel starts later) and go
/// away again (the panel is restarted); `availabilityChanged` says so.
class NotificationArea : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// False on a desktop without a notification area, where an icon would never be seen.
    virtual bool isAvailable() = 0;
    virtual void addIcon(const QIcon& icon, const QString& tip) = 0;
    virtual void removeIcon() = 0;

signals:
    void iconMouseEvent(corvatine::IconMouseEvent event);
    void menuChosen(corvatine::IconMenuChoice choice);
    void availabilityChanged(bool available);
};

/// How the desktop's notification area is spoken to.
enum class TrayProtocol {
    /// None seen yet.
    Unknown,
    /// The X11 system tray: the icon is a window docked into the tray's.
    XEmbed,
    /// The D-Bus StatusNotifierItem protocol (KDE, GNOME's AppIndicator extension, Xfce,
    /// swaybar, waybar): the host draws the icon and shows its menu.
    StatusNotifier,
};

class TrayPresence;

/// The notification area through Qt's system tray icon. Qt settles once per process which
/// protocol its icon speaks, when the first icon object is made, and an icon made while no
/// tray is there is never seen; so no icon object is made before a tray is found here, and
/// the protocol is the one found then.
class SystemTrayArea : public NotificationArea {
    Q_OBJECT
public:
    explicit SystemTrayArea(QObject* parent = nullptr);
    ~SystemTrayArea() override;

    bool isAvailable() override;
    void addIcon(const QIcon& icon, const QString& tip) override;
    void removeIcon() override;

private:
    QSystemTrayIcon* trayIcon();
    void presenceChanged();

    std::unique_ptr<TrayPresence> presence_;
    TrayProtocol protocol_ = TrayProtocol::Unknown;
    bool available_ = false;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
};

} // namespace corvatine
