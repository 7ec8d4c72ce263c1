#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// The signal handler may only do what is safe inside one. Until the program
// closes on a signal it ends the program at once; from then on it writes the
// signal's number into a pipe, and the event loop reads it from there.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t closeOnSignal = 0;
bool signalsCaught = false;

extern "C" void OnTerminationSignal(int signal) {
    if (closeOnSignal == 0) {
        ::_exit(0);
    }
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void EndOnTerminationSignals() {
    if (signalsCaught) {
        return;
    }
    signalsCaught = true;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void CloseOnTerminationSignals(std::function<void()> close) {
    if (signalPipe[0] != -1 || ::pipe(signalPipe) != 0) {
        return;
    }
    for (const int end : signalPipe) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [close = std::move(close)] {
        std::array<unsigned char, 16> bytes{};
        while (::read(signalPipe[0], bytes.data(), bytes.size()) > 0) {
        }
        close();
    });
    // The pipe is ready before the handler writes into it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    closeOnSignal = 1;
    EndOnTerminationSignals();
}

} // namespace platform
