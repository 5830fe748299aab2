// Exported files played by FluidSynth's MIDI file player: the same notes at
// the same ticks as the note list.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "notes/NoteEntry.h"
#include "notes/Playback.h"
#include "smf/MidiExport.h"

namespace velkaro {
namespace {

struct Heard {
    fluid_player_t* player = nullptr;
    fluid_synth_t* synth = nullptr;
    std::vector<std::pair<int, int>> notes;  // (key, tick) of every note-on
};

int OnEvent(void* data, fluid_midi_event_t* event) {
    auto* heard = static_cast<Heard*>(data);
    if (fluid_midi_event_get_type(event) == 0x90 && fluid_midi_event_get_velocity(event) > 0)
        heard->notes.emplace_back(fluid_midi_event_get_key(event),
                                  fluid_player_get_current_tick(heard->player));
    return fluid_synth_handle_midi_event(heard->synth, event);
}

TEST(FluidSynthPlayer, PlaysTheExportedNotes) {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    const std::vector<std::string> list = {"60(250)", "-1(250)", "300(500)", "62(125)", "-1(1000)",
                                           "64(40)",  "64(75)",  "-1(250)"};
    const smf::Bytes file = BuildMidiExport(list, 500, 0);  // fast, to render little audio

    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    Heard heard;
    heard.synth = new_fluid_synth(settings);
    heard.player = new_fluid_player(heard.synth);
    ASSERT_EQ(fluid_player_add_mem(heard.player, file.data(), file.size()), FLUID_OK);
    fluid_player_set_playback_callback(heard.player, OnEvent, &heard);
    ASSERT_EQ(fluid_player_play(heard.player), FLUID_OK);

    std::vector<float> left(64), right(64);
    // At 500 beats per minute a tick lasts 6 ms; the list takes 99 ticks.
    for (int block = 0; block < 2000 && fluid_player_get_status(heard.player) == FLUID_PLAYER_PLAYING;
         ++block)
        fluid_synth_write_float(heard.synth, 64, left.data(), 0, 1, right.data(), 0, 1);
    EXPECT_EQ(fluid_player_get_status(heard.player), FLUID_PLAYER_DONE);
    const int total = fluid_player_get_total_ticks(heard.player);

    delete_fluid_player(heard.player);
    delete_fluid_synth(heard.synth);
    delete_fluid_settings(settings);

    std::vector<std::pair<int, int>> expected;
    int64_t now = 0;
    for (const std::string& e : list) {
        const ParsedEntry p = ParseNoteEntry(e);
        if (p.note >= 0 && p.note <= 127) expected.emplace_back(p.note, static_cast<int>(now));
        now += DurationTicks(p.duration);
    }
    EXPECT_EQ(heard.notes, expected);
    EXPECT_EQ(total, now);
}

}  // namespace
}  // namespace velkaro
