#include "app/QuitSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velkaro {

namespace {

// A signal handler may only write to a pipe; the event loop reads it.
int gPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gPipe[1], &byte, 1);
}

}  // namespace

void QuitOnSignals(QObject* context, std::function<void()> quit) {
    if (gPipe[0] != -1 || pipe(gPipe) != 0) return;
    for (int fd : gPipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
        char bytes[16];
        [[maybe_unused]] const ssize_t n = read(gPipe[0], bytes, sizeof bytes);
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &action, nullptr);
}

}  // namespace velkaro
