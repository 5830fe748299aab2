// Key-to-pass latency and idle cost of the desktop key sources.
//
// Keys are pressed with XTest on a connection of their own; the source runs
// on a Qt event loop scheduled as the program's is: a pass (Refresh, then a
// query of the key) runs whenever the top-level loop is about to sleep, and
// the source's change callback runs one at once when no event is being
// dispatched. Latency is timed from just before the injection to the
// change callback and to the first pass that sees the key. Needs an X
// display with XTest and XInput2 (for instance Xvfb).
//
//   bench_keys [presses]
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <random>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/resource.h>

#include "bench/LatencyStats.h"
#include "performance/X11KeySource.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeycodeZ = 52;
constexpr int kVkZ = 90;

// Counts how deeply events are being dispatched, as the program's
// application object does.
class App : public QGuiApplication {
public:
    App(int& argc, char** argv) : QGuiApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        ++depth;
        const bool result = QGuiApplication::notify(receiver, event);
        --depth;
        return result;
    }
    int depth = 0;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using velkaro::bench::Stats;
using velkaro::bench::Summarize;

void RunLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Result {
    std::vector<double> notifyUs, passDownUs, passUpUs;
    double idleCpuPercent = 0;
    double idleWakeupsPerSecond = 0;
};

Result Measure(App& app, Display* injector, velkaro::X11KeySource::Mode mode, int presses) {
    Result result;
    auto source = velkaro::X11KeySource::Open(nullptr, mode);
    if (!source) {
        std::fprintf(stderr, "cannot open the key source\n");
        std::exit(1);
    }

    // What the program's loop does: pass on aboutToBlock, and at a change
    // when nothing is being dispatched.
    std::atomic<Clock::time_point> injectedAt{};
    enum class Wait { Idle, Down, Up };
    std::atomic<Wait> waiting{Wait::Idle};
    std::atomic<bool> notified{false};
    long passes = 0;
    bool inPass = false;
    std::function<void()> onSeen;
    auto pass = [&] {
        if (inPass) return;
        inPass = true;
        ++passes;
        source->Refresh();
        const bool down = source->Query(kVkZ);
        const double us =
            std::chrono::duration<double, std::micro>(Clock::now() - injectedAt.load()).count();
        const Wait expected = waiting;
        if ((expected == Wait::Down && down) || (expected == Wait::Up && !down)) {
            (expected == Wait::Down ? result.passDownUs : result.passUpUs).push_back(us);
            waiting = Wait::Idle;
            if (onSeen) onSeen();
        }
        inPass = false;
    };
    source->SetChangeCallback([&] {
        if (!notified && waiting == Wait::Down) {
            notified = true;
            result.notifyUs.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - injectedAt.load()).count());
        }
        if (app.depth == 0) pass();
    });
    QObject context;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &context, pass);

    // At rest: nothing pressed for two seconds.
    RunLoopFor(200);
    const long passesBefore = passes;
    const double cpuBefore = CpuSeconds();
    QElapsedTimer rest;
    rest.start();
    RunLoopFor(2000);
    const double restSeconds = static_cast<double>(rest.nsecsElapsed()) / 1e9;
    result.idleCpuPercent = 100.0 * (CpuSeconds() - cpuBefore) / restSeconds;
    result.idleWakeupsPerSecond = static_cast<double>(passes - passesBefore) / restSeconds;

    // Presses and releases 2 to 5 ms apart, from another thread at moments
    // unrelated to the loop's timers, as a player's are: each one finds the
    // loop asleep.
    std::mutex mutex;
    std::condition_variable changed;
    int seen = 0;
    std::atomic<bool> finished{false};
    onSeen = [&] {
        {
            std::lock_guard lock(mutex);
            ++seen;
        }
        changed.notify_one();
    };
    std::thread player([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pauseUs(2000, 5000);
        for (int i = 0; i < 2 * presses; ++i) {
            const bool down = i % 2 == 0;
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            // Set from here, so the loop is not woken before the key moves.
            notified = false;
            waiting = down ? Wait::Down : Wait::Up;
            injectedAt = Clock::now();
            XTestFakeKeyEvent(injector, kKeycodeZ, down ? True : False, CurrentTime);
            XFlush(injector);
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(1), [&] { return seen > i; })) {
                std::fprintf(stderr, "a %s was not seen within a second\n", down ? "press" : "release");
                seen = i + 1;
            }
        }
        finished = true;
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (finished) loop.quit();
    });
    check.start(100);
    loop.exec();
    player.join();
    onSeen = nullptr;
    XTestFakeKeyEvent(injector, kKeycodeZ, False, CurrentTime);
    XSync(injector, False);
    return result;
}

// The floor: the same presses read by a bare Xlib client that blocks in
// poll() on its socket, without Qt or the key source.
std::vector<double> MeasureBareXlib(Display* injector, int presses) {
    std::vector<double> us;
    Display* display = XOpenDisplay(nullptr);
    int opcode = 0, firstEvent = 0, firstError = 0, major = 2, minor = 2;
    if (!display || !XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        if (display) XCloseDisplay(display);
        return us;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);

    std::atomic<Clock::time_point> injectedAt{};
    std::atomic<int> seen{0};
    std::thread player([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pauseUs(2000, 5000);
        for (int i = 0; i < 2 * presses; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            injectedAt = Clock::now();
            XTestFakeKeyEvent(injector, kKeycodeZ, i % 2 == 0 ? True : False, CurrentTime);
            XFlush(injector);
            while (seen.load() <= i) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    while (seen.load() < 2 * presses) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 1000);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.xcookie.type != GenericEvent || event.xcookie.extension != opcode) continue;
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - injectedAt.load()).count());
            seen.fetch_add(1);
        }
    }
    player.join();
    XCloseDisplay(display);
    return us;
}

void Report(const char* name, const Result& r) {
    std::printf("%s\n", name);
    std::printf("  at rest: %.2f%% of a core, %.1f loop wake-ups/s\n", r.idleCpuPercent,
                r.idleWakeupsPerSecond);
    auto line = [](const char* what, const std::vector<double>& us) {
        if (us.empty()) {
            std::printf("  %-28s no samples\n", what);
            return;
        }
        const Stats s = Summarize(us);
        std::printf("  %-28s n=%zu  median %.0f us  p99 %.0f us  max %.0f us\n", what, us.size(),
                    s.median, s.p99, s.max);
    };
    line("press -> change callback", r.notifyUs);
    line("press -> pass sees it down", r.passDownUs);
    line("release -> pass sees it up", r.passUpUs);
}

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::printf("bench_keys: no X display (DISPLAY is unset), nothing measured\n");
        return 0;
    }
    Display* injector = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!injector || !XTestQueryExtension(injector, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "bench_keys: needs an X display with XTest\n");
        return 1;
    }
    int qtArgc = 1;
    App app(qtArgc, argv);

    std::printf("bench_keys: %d presses of physical Z on %s (Qt platform %s)\n", presses, name,
                qPrintable(QGuiApplication::platformName()));
    Report("XInput2 raw events", Measure(app, injector, velkaro::X11KeySource::Mode::RawEvents, presses));
    Report("XQueryKeymap polling (fallback)",
           Measure(app, injector, velkaro::X11KeySource::Mode::Polling, presses));
    const std::vector<double> bare = MeasureBareXlib(injector, presses);
    if (!bare.empty()) {
        const Stats s = Summarize(bare);
        std::printf("Floor: bare Xlib client in poll(), no Qt\n");
        std::printf("  %-28s n=%zu  median %.0f us  p99 %.0f us  max %.0f us\n", "key -> event read",
                    bare.size(), s.median, s.p99, s.max);
    }
    XCloseDisplay(injector);
    return 0;
}
