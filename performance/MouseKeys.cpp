#include "performance/MouseKeys.h"

namespace velkaro {

void MouseKeys::Down(int vk) {
    lights_.Hold(vk, true);
    keys_.KeyMouseHeld[vk] = 1;
    // A release of this key that the loop has not seen yet (a press during a
    // playback) still owes the note-off of its note, when it was another.
    if (keys_.MouseStarted[vk] != keys_.KeyNote[vk])
        ReleaseStartedNote(keys_, out_, keys_.MouseStarted[vk]);
    out_.SendNote(keys_.KeyNote[vk], 127);
    keys_.MouseStarted[vk] = keys_.KeyNote[vk];
    keys_.MousePressTime[vk] = clock_.TickCount();
}

void MouseKeys::Up(int vk) {
    lights_.Hold(vk, false);
    keys_.KeyMouseHeld[vk] = 0;
    const uint32_t held = clock_.TickCount() - keys_.MousePressTime[vk];
    recorder_.Played(keys_.KeyNote[vk], held);
    melody_.SelectLastEntry();
}

}  // namespace velkaro
