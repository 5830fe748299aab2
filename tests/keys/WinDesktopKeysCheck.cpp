// The Windows key source against another application in front: the driver
// (win_desktop_keys_test.sh) puts a Wine window of another program in front
// once this program says "ready", and types "z" into it through XTest. The
// source must wake the loop for the press and the release (the keyboard
// hook, no polling), see Z down or latched when woken, and see no key that
// was not typed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "performance/DesktopKeySource.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::unique_ptr<velkaro::KeyStateSource> source = velkaro::CreateDesktopKeySource();
    constexpr int kVkZ = 0x5A, kVkQ = 0x51;
    int wakes = 0, zSeen = 0, qSeen = 0;
    source->SetChangeCallback([&] {
        ++wakes;
        if (source->Query(kVkZ)) ++zSeen;
        if (source->Query(kVkQ)) ++qSeen;
    });
    source->Settle();
    std::printf("ready\n");
    std::fflush(stdout);

    // Waits for the press and the release, then a little more for stray
    // wake-ups.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && !(zSeen > 0 && wakes >= 2))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const qint64 settle = waited.elapsed() + 300;
    while (waited.elapsed() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // Let go and queried once: the latch is spent, nothing is down.
    source->Query(kVkZ);
    const bool zStillDown = source->Query(kVkZ);
    std::printf("wakes %d, Z seen %d, Q seen %d, Z down afterwards %d\n", wakes, zSeen, qSeen,
                zStillDown ? 1 : 0);
    const bool ok = wakes >= 2 && zSeen > 0 && qSeen == 0 && !zStillDown;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
