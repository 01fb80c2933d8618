/*
 * Tracks two kinds of notification area. The D-Bus kind is a cached flag, refreshed by a blocking
 * property read at construction, when the watcher's owner changes and when a host leaves. The X11
 * kind is read from the server on each call and, while polling is on, compared with the previous
 * result. Both report through changed(), which carries no value, so a receiver reads the state
 * again.
 */
#include "qt/TrayPresence.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace corvatine {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int kBusReplyMilliseconds = 500;
constexpr int kPollMilliseconds = 2000;

// xcb allocates its replies with malloc, so they are released with free, not delete.
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

/// The screen of the display the window is on, which names the tray's selection.
int DisplayScreen() {
    const QByteArray display = qgetenv("DISPLAY");
    int screen = 0;
    char* host = nullptr;
    int number = 0;
    // Nonzero means the name was parsed: ":0.1" gives screen 1, ":0" gives screen 0. The host
    // string is allocated by the call and freed here.
    if (!display.isEmpty() &&
        xcb_parse_display(display.constData(), &host, &number, &screen) != 0) {
        std::free(host);
        return screen;
    }
    return 0;
}

} // namespace

TrayPresence::TrayPresence(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return; // no session bus: only the X11 tray can be there
    }
    watcherOfWatcher_ = new QDBusServiceWatcher(kWatcherService, bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
    // Fires when the watcher appears, leaves or is replaced; the flag came from the previous
    // owner, so it is asked for again.
    connect(watcherOfWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        askForHost();
        emit changed();
    });
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
    // Asked after subscribing, so a host that registers in between is not missed.
    askForHost();
}

TrayPresence::~TrayPresence() = default;

// The watcher's own property, as Qt asks it when it decides whether its icon speaks D-Bus.
void TrayPresence::askForHost() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, kBusReplyMilliseconds);
    // An error, a timeout or an empty reply counts as no host. The call holds up its thread for at
    // most 500 ms.
    statusNotifierHost_ = reply.type() == QDBusMessage::ReplyMessage &&
                          !reply.arguments().isEmpty() &&
                          qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toBool();
}

void TrayPresence::hostRegistered() {
    statusNotifierHost_ = true;
    emit changed();
}

void TrayPresence::hostUnregistered() {
    askForHost(); // another host may still be registered
    emit changed();
}

bool TrayPresence::xembedTray() const {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return false; // not on X: there is no X11 tray to dock into
    }
    xcb_connection_t* connection = x11->connection();
    // Each X screen has a tray selection of its own: screen 1 gives _NET_SYSTEM_TRAY_S1.
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DisplayScreen());
    const ReplyPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (atom == nullptr) {
        return false;
    }
    const ReplyPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner != nullptr && owner->owner != XCB_WINDOW_NONE;
}

// Switching off keeps the timer for reuse. Off X11 no timer is made, as xembedTray() could only
// return false.
void TrayPresence::setPolling(bool on) {
    if (!on) {
        if (poll_ != nullptr) {
            poll_->stop();
        }
        return;
    }
    if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr) {
        return;
    }
    if (poll_ == nullptr) {
        poll_ = new QTimer(this);
        poll_->setInterval(kPollMilliseconds);
        connect(poll_, &QTimer::timeout, this, [this] {
            const bool tray = xembedTray();
            if (tray != lastXembedTray_) {
                lastXembedTray_ = tray;
                emit changed();
            }
        });
    }
    if (!poll_->isActive()) {
        // The starting point is taken afresh, so a tray that came or went while polling was off
        // raises no changed(). Switching on again while it runs leaves both this value and the
        // schedule alone.
        lastXembedTray_ = xembedTray();
        poll_->start();
    }
}

} // namespace corvatine
