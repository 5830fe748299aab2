#pragma once
#include <QRect>
#include <QWidget>
#include <array>

namespace velkaro {

class KeyPanel;

// The on-screen piano: the 36 keys Panel1..Panel36 as kPanels lays them out
// (the 21 white keys, then the 15 black ones above them), each captioned with
// its PC key, hinted with its note's name and tagged with its key's
// virtual-key code. It covers just the keys' extent, so the controls around
// it get their own clicks. It reports any mouse button pressed or released
// on a key and shows keys pressed or at rest; it plays nothing itself.
class KeyboardWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyCount = 36;

    // Where it stands in its parent, which the key layout's places are in.
    static QRect Extent();

    explicit KeyboardWidget(QWidget* parent = nullptr);

    // The keys, Panel1 first.
    const std::array<KeyPanel*, kKeyCount>& panels() const { return panels_; }
    // Lowers (pressed) or raises every key tagged vk; a key already so is
    // not repainted.
    void Show(int vk, bool pressed);

signals:
    void mouseDown(velkaro::KeyPanel* key);
    void mouseUp(velkaro::KeyPanel* key);

private:
    std::array<KeyPanel*, kKeyCount> panels_{};
};

}  // namespace velkaro
