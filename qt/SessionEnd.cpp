#include "qt/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace corvatine {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
// A person at a terminal who presses Ctrl+C this often will not wait for the close.
constexpr int kInterruptsThatEndAtOnce = 3;

int signalPipe[2] = {-1, -1};
// Handlers may run at once in several threads of the process.
std::atomic<bool> signalled{false};
std::atomic<int> interrupts{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

extern "C" void OnEndingSignal(int number) {
    if (number == SIGINT && interrupts.fetch_add(1) + 1 >= kInterruptsThatEndAtOnce) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    // A logout sends SIGTERM and SIGHUP at once, and a system may repeat its request
    // while the close runs: every one of them asks for the close already under way.
    if (signalled.exchange(true)) {
        return;
    }
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void SetHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int number : kEndingSignals) {
        sigaddset(&action.sa_mask, number);
    }
    for (int number : kEndingSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

} // namespace

void CatchEndingSignals() {
    if (signalPipe[0] != -1) {
        return;
    }
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("corvatine: no pipe for the end of the session, signals end it at once");
        return;
    }
    signalled = false;
    interrupts = 0;
    SetHandlers(OnEndingSignal);
}

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    auto* application = qGuiApp;
    connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) {
                manager.setRestartHint(QSessionManager::RestartNever);
                emit saveRequested();
            });
    connect(application, &QGuiApplication::saveStateRequest, this, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });
    CatchEndingSignals();
    if (signalPipe[0] == -1) {
        return; // without the pipe the signals keep their default action
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::readSignals);
}

SessionEnd::~SessionEnd() {
    if (notifier_) {
        // Once asked, the process is on its way out: a request repeated meanwhile must not
        // end it by the default action half-way through its last steps.
        SetHandlers(signalled ? SIG_IGN : SIG_DFL);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void SessionEnd::readSignals() {
    char bytes[16];
    bool any = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    if (any) {
        notifier_->setEnabled(false);
        emit ending();
    }
}

} // namespace corvatine
