// Windows: the whole desktop's keyboard through GetAsyncKeyState, which keeps
// the state and the "pressed since the last query" latch itself. A low-level
// keyboard hook tells when a key changes anywhere on the desktop, so a pass
// runs only then and nothing polls; where the hook cannot be set, a 1 ms
// timer wakes the loop instead.
#include "performance/DesktopKeySource.h"

#include <windows.h>

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdio>

namespace velkaro {

namespace {

class AsyncKeySource;
AsyncKeySource* g_hooked = nullptr;  // the source the hook wakes (GUI thread)

class AsyncKeySource final : public KeyStateSource {
public:
    AsyncKeySource() {
        hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, &AsyncKeySource::HookProc,
                                  GetModuleHandleW(nullptr), 0);
        if (hook_) {
            g_hooked = this;
        } else {
            std::fprintf(stderr, "velkaro: no keyboard hook (error %lu); polling every millisecond\n",
                         GetLastError());
            poll_.setTimerType(Qt::PreciseTimer);
            poll_.setInterval(1);
            QObject::connect(&poll_, &QTimer::timeout, &wake_, [this] { NotifyChange(); });
            poll_.start();
        }
    }
    ~AsyncKeySource() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (g_hooked == this) g_hooked = nullptr;
    }

    bool Query(int vk) override { return GetAsyncKeyState(vk) != 0; }
    // The latch is reset by reading it.
    void Settle() override {
        for (int vk = 0; vk < 256; ++vk) GetAsyncKeyState(vk);
    }

private:
    // Runs inside the system's input handling, before the key's new state is
    // visible to GetAsyncKeyState: it only asks for a pass once the hook has
    // returned, and never more than one at a time.
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION && g_hooked) g_hooked->wakeLater();
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    void wakeLater() {
        if (pending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            &wake_,
            [this] {
                pending_ = false;
                NotifyChange();
            },
            Qt::QueuedConnection);
    }

    QObject wake_;  // queued wake-ups die with the source
    QTimer poll_;
    HHOOK hook_ = nullptr;
    std::atomic<bool> pending_{false};
};

}  // namespace

std::unique_ptr<KeyStateSource> CreateDesktopKeySource(bool* needsInputGroup) {
    if (needsInputGroup) *needsInputGroup = false;
    return std::make_unique<AsyncKeySource>();
}

}  // namespace velkaro
