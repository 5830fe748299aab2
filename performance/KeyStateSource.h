#pragma once
#include <functional>

namespace velkaro {

// Desktop-wide state of the PC keyboard by virtual-key code.
class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    // True when the key is down now or was pressed since the previous query
    // of the same key (that latch is reset by the query).
    virtual bool Query(int vk) = 0;
    // Brings the state up to date; called once at the start of every pass.
    virtual void Refresh() {}
    // Takes in every key change made so far (also those still on their way
    // from the window system) and forgets the presses latched meanwhile:
    // afterwards Query tells only which keys are down. Used when keys typed
    // into the program's own dialogs and menus must not play afterwards.
    virtual void Settle() = 0;
    // Called (on the GUI thread) whenever the key state may have changed, so
    // the owner can schedule a pass. Sources that only change by polling may
    // never call it.
    void SetChangeCallback(std::function<void()> cb) { onChange_ = std::move(cb); }

protected:
    void NotifyChange() {
        if (onChange_) onChange_();
    }

private:
    std::function<void()> onChange_;
};

}  // namespace velkaro
