// Which on-screen keys are drawn pressed: held by a key or the mouse, or
// sounding from a playback, in the current octave; only changes are told.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "performance/KeyLights.h"
#include "performance/KeyMap.h"

namespace velkaro {
namespace {

constexpr int kZ = 90;      // 60 in octave 5
constexpr int kX = 88;      // 62
// Twelve notes above kZ, so moving the octave down by one gives this key the note kZ had: 60 in
// octave 4. The octave rows below rest on this.
constexpr int kComma = 188;  // 72

struct Step {
    enum Kind { Hold, Release, PlayOn, PlayOff, Octave } kind;
    int value;  // vk, note or octave
};

// One scenario, starting with every key up. As told is compared whole, a change reported twice or
// in another order fails the row.
struct LightsRow {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<int, bool>> told;  // (vk, pressed) in order
};

TEST(KeyLights, KeysShowWhatIsHeldAndWhatAPlaybackSounds) {
    using S = Step;
    // Where an octave move changes two keys at once, the rows expect them in order of key code, 90
    // before 188, whichever of them goes down.
    const LightsRow rows[] = {
        {"a held key", {{S::Hold, kZ}, {S::Release, kZ}}, {{kZ, true}, {kZ, false}}},
        {"a played note lights its key",
         {{S::PlayOn, 62}, {S::PlayOff, 62}},
         {{kX, true}, {kX, false}}},
        {"a note outside the 36 keys lights none", {{S::PlayOn, 100}, {S::PlayOff, 100}}, {}},
        {"a held key stays down through a playback of its note",
         {{S::Hold, kZ}, {S::PlayOn, 60}, {S::PlayOff, 60}, {S::Release, kZ}},
         {{kZ, true}, {kZ, false}}},
        {"a playback keeps a released key down until its note ends",
         {{S::PlayOn, 60}, {S::Hold, kZ}, {S::Release, kZ}, {S::PlayOff, 60}},
         {{kZ, true}, {kZ, false}}},
        {"overlapping plays of one note: down until the last ends",
         {{S::PlayOn, 60}, {S::PlayOn, 60}, {S::PlayOff, 60}, {S::PlayOff, 60}},
         {{kZ, true}, {kZ, false}}},
        {"an unmatched end is ignored", {{S::PlayOff, 60}, {S::PlayOn, 60}}, {{kZ, true}}},
        {"repeated releases of an up key tell nothing", {{S::Release, kZ}, {S::Release, kZ}}, {}},
        {"the octave moves under a sounding note: the note's new key shows it",
         {{S::PlayOn, 60}, {S::Octave, 4}, {S::PlayOff, 60}},
         {{kZ, true}, {kZ, false}, {kComma, true}, {kComma, false}}},
        {"moving up and back carries the note from key to key",
         {{S::PlayOn, 72}, {S::Octave, 6}, {S::Octave, 5}},
         {{kComma, true}, {kZ, true}, {kComma, false}, {kZ, false}, {kComma, true}}},
    };
    for (const LightsRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new table and new lights for each row, so no held key or sounding note carries over to
        // the next.
        KeyStateTable keys;
        BuildKeyMap(keys, 5);
        KeyLights lights(keys);
        std::vector<std::pair<int, bool>> told;
        lights.SetShow([&](int vk, bool pressed) { told.emplace_back(vk, pressed); });
        for (const Step& s : row.steps) {
            switch (s.kind) {
                case S::Hold: lights.Hold(s.value, true); break;
                case S::Release: lights.Hold(s.value, false); break;
                case S::PlayOn: lights.Playing(s.value, true); break;
                case S::PlayOff: lights.Playing(s.value, false); break;
                case S::Octave:
                    // The table is shared with lights, so it must hold the new octave before
                    // Rebind compares what is drawn with what should be.
                    BuildKeyMap(keys, s.value);
                    lights.Rebind();
                    break;
            }
        }
        EXPECT_EQ(told, row.told);  // every change, and only changes
        // What was told last of a key is how it is drawn.
        std::map<int, bool> last;
        // Later reports overwrite earlier ones, leaving the final state of each key. Keys never
        // reported are not looked at, so a row that expects no reports rests on the comparison
        // above alone.
        for (const auto& [vk, pressed] : told) last[vk] = pressed;
        for (const auto& [vk, pressed] : last) EXPECT_EQ(lights.Pressed(vk), pressed) << vk;
    }
}

}  // namespace
}  // namespace velkaro
