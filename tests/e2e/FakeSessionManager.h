#pragma once

// A session manager of the X Session Management Protocol, as small as a test needs: it lets
// one client register, asks it to save and to die, and records what it answers. Built on
// libSM and libICE, the libraries of the desktops' own session managers.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace corvatine::testing {

class FakeSessionManager {
public:
    FakeSessionManager() {
        // libICE's own handler ends the process when the client goes away.
        IceSetIOErrorHandler([](IceConn) {});
        char error[256] = {};
        if (!SmsInitialize("corvatine-tests", "1", &FakeSessionManager::NewClient, this,
                           &FakeSessionManager::AnyHost, sizeof error, error) ||
            !IceListenForConnections(&listenerCount_, &listeners_, sizeof error, error)) {
            qFatal("no session manager: %s", error);
        }
        for (int i = 0; i < listenerCount_; ++i) {
            IceSetHostBasedAuthProc(listeners_[i], &FakeSessionManager::AnyHost);
        }
    }
    ~FakeSessionManager() {
        if (client_) {
            SmsCleanUp(client_);
        }
        if (connection_) {
            IceCloseConnection(connection_);
        }
        IceFreeListenObjs(listenerCount_, listeners_);
    }
    FakeSessionManager(const FakeSessionManager&) = delete;
    FakeSessionManager& operator=(const FakeSessionManager&) = delete;

    /// The value of SESSION_MANAGER for the client: this machine's local socket alone.
    QString address() const {
        char* ids = IceComposeNetworkIdList(listenerCount_, listeners_);
        QStringList local;
        for (const QString& id : QString::fromLatin1(ids).split(',')) {
            if (id.startsWith(QLatin1String("local/"))) {
                local.append(id);
            }
        }
        std::free(ids);
        return local.join(',');
    }

    /// Serves the client until `done` holds, at most `timeoutMs`; whether it held.
    bool serveUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > timeoutMs) {
                return false;
            }
            std::vector<pollfd> watched;
            for (int i = 0; i < listenerCount_; ++i) {
                watched.push_back({IceGetListenConnectionNumber(listeners_[i]), POLLIN, 0});
            }
            if (connection_) {
                watched.push_back({IceConnectionNumber(connection_), POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), 50) <= 0) {
                continue;
            }
            for (int i = 0; i < listenerCount_; ++i) {
                if ((watched[static_cast<std::size_t>(i)].revents & POLLIN) && !connection_) {
                    IceAcceptStatus status;
                    connection_ = IceAcceptConnection(listeners_[i], &status);
                }
            }
            if (connection_ && (watched.back().revents & (POLLIN | POLLHUP))) {
                if (IceProcessMessages(connection_, nullptr, nullptr) ==
                    IceProcessMessagesIOError) {
                    IceCloseConnection(connection_);
                    connection_ = nullptr;
                    client_ = nullptr;
                    disconnected = true;
                }
            }
        }
        return true;
    }

    /// The save at a logout: global and local data, the session shutting down, no dialogs.
    void saveYourselfForShutdown() {
        saveDone = false;
        SmsSaveYourself(client_, SmSaveBoth, True, SmInteractStyleNone, False);
    }
    void die() { SmsDie(client_); }

    bool registered = false;
    bool saveDone = false;
    bool saveSucceeded = false;
    bool disconnected = false;
    int restartHint = -1;

private:
    static Bool AnyHost(char* /*hostName*/) { return True; }

    static FakeSessionManager* Self(SmPointer data) {
        return static_cast<FakeSessionManager*>(data);
    }

    static Status NewClient(SmsConn client, SmPointer data, unsigned long* mask,
                            SmsCallbacks* callbacks, char** /*failureReason*/) {
        Self(data)->client_ = client;
        std::memset(callbacks, 0, sizeof *callbacks);
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
                SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        callbacks->register_client = {&FakeSessionManager::RegisterClient, data};
        callbacks->interact_request = {[](SmsConn c, SmPointer, int) { SmsInteract(c); }, data};
        callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, data};
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {},
                                            data};
        callbacks->save_yourself_phase2_request = {
            [](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); }, data};
        callbacks->save_yourself_done = {[](SmsConn, SmPointer d, Bool success) {
                                             Self(d)->saveDone = true;
                                             Self(d)->saveSucceeded = success;
                                         },
                                         data};
        callbacks->close_connection = {
            [](SmsConn, SmPointer, int count, char** reasons) { SmFreeReasons(count, reasons); },
            data};
        callbacks->set_properties = {&FakeSessionManager::SetProperties, data};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                            for (int i = 0; i < count; ++i) {
                                                std::free(names[i]);
                                            }
                                            std::free(names);
                                        },
                                        data};
        callbacks->get_properties = {
            [](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }, data};
        return 1;
    }

    static Status RegisterClient(SmsConn client, SmPointer data, char* previousId) {
        std::free(previousId);
        char* id = SmsGenerateClientID(client);
        char fixedId[] = "1corvatine-tests";
        SmsRegisterClientReply(client, id ? id : fixedId);
        std::free(id);
        Self(data)->registered = true;
        return 1;
    }

    static void SetProperties(SmsConn, SmPointer data, int count, SmProp** properties) {
        for (int i = 0; i < count; ++i) {
            const SmProp* property = properties[i];
            if (std::strcmp(property->name, SmRestartStyleHint) == 0 && property->num_vals == 1 &&
                property->vals[0].length >= 1) {
                Self(data)->restartHint =
                    *static_cast<const unsigned char*>(property->vals[0].value);
            }
            SmFreeProperty(properties[i]);
        }
        std::free(properties);
    }

    int listenerCount_ = 0;
    IceListenObj* listeners_ = nullptr;
    IceConn connection_ = nullptr;
    SmsConn client_ = nullptr;
};

} // namespace corvatine::testing
