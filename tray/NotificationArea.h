#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace corvatine {

/// Mouse events on the notification-area icon, as the window's handler sees them.
enum class IconMouseEvent { LeftClick, LeftDoubleClick, RightClick, MiddleClick, Other };

/// The desktop's notification area: one icon with a tooltip, and the mouse events on it.
class NotificationArea : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// False on a desktop without a notification area, where an icon would never be seen.
    virtual bool isAvailable() const = 0;
    virtual void addIcon(const QIcon& icon, const QString& tip) = 0;
    virtual void removeIcon() = 0;

signals:
    void iconMouseEvent(corvatine::IconMouseEvent event);
};

/// The notification area through Qt's system tray icon.
class SystemTrayArea : public NotificationArea {
    Q_OBJECT
public:
    explicit SystemTrayArea(QObject* parent = nullptr);
    ~SystemTrayArea() override;

    bool isAvailable() const override;
    void addIcon(const QIcon& icon, const QString& tip) override;
    void removeIcon() override;

private:
    QSystemTrayIcon* trayIcon();

    QSystemTrayIcon* icon_ = nullptr;
};

} // namespace corvatine
