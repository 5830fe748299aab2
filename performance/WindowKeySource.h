#pragma once
#include <QObject>

#include "performance/KeyStateSource.h"
#include "performance/PhysicalKeys.h"

namespace velkaro {

// The virtual-key code of a Qt key (Qt::Key), or 0. Keys that give another
// character with Shift held ("@" on the "2" key, ":" on ";") give the code
// of their US key, and so do the letters of the Russian ЙЦУКЕН layout, so a
// press and its release agree whichever modifiers changed in between.
int VkFromQtKey(int key);

// The keyboard as the program's own windows see it: the key events of the
// application stand in where the desktop cannot be read (Wayland, the
// offscreen platform), so the PC keyboard plays while a window of the
// program has the focus. Keys are told apart by their native scan code
// where that is the X keycode (xcb, Wayland), else by their Qt key.
// Auto-repeated events are ignored; when the program loses the keyboard
// focus every key counts as released.
class WindowKeySource final : public QObject, public KeyStateSource {
    Q_OBJECT
public:
    // `scanCodesAreKeycodes`: the platform's native scan code is the X
    // keycode (evdev code + 8).
    explicit WindowKeySource(bool scanCodesAreKeycodes, QObject* parent = nullptr);
    ~WindowKeySource() override;

    bool Query(int vk) override;
    // Key events come through the application's own queue, already read.
    void Settle() override { latch_.DropLatches(); }
    bool IsDown(int vk) const { return latch_.IsDown(vk); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyLatch latch_;
    bool scanCodesAreKeycodes_;
};

}  // namespace velkaro
