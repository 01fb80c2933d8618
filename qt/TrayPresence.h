#pragma once

#include <QObject>
#include <QString>

class QDBusServiceWatcher;
class QTimer;

namespace corvatine {

/// Whether a notification area is on the desktop now, of either protocol, and word when
/// that changes. A StatusNotifierItem host announces itself on the session bus, so it is
/// followed for nothing; the X11 tray is a selection owner, asked for again every few
/// seconds only while polling is on.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    explicit TrayPresence(QObject* parent = nullptr);
    ~TrayPresence() override;

    /// A StatusNotifierWatcher with a host registered, as the last word from the bus said.
    bool statusNotifierHost() const { return statusNotifierHost_; }
    /// An X11 system tray owns its selection on the window's screen; asks the X server now.
    bool xembedTray() const;
    void setPolling(bool on);

signals:
    void changed();

private slots:
    // Slots by name: QtDBus connects a bus signal to nothing else.
    void hostRegistered();
    void hostUnregistered();

private:
    void askForHost();

    QDBusServiceWatcher* watcherOfWatcher_ = nullptr;
    QTimer* poll_ = nullptr;
    bool statusNotifierHost_ = false;
    bool lastXembedTray_ = false;
};

} // namespace corvatine
