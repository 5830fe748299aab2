/*
 * Renders a melody to an audio file without playing it: the notes become on and off events placed
 * on numbered blocks, then a loop sends the events due and has FluidSynth write one block, over
 * and over. Time is thus the block count, not a clock. Each Render call builds its own settings,
 * synth and file renderer, in that order; every return destroys them in reverse, which is needed
 * because each one uses those made before it.
 */
#include "midi/audio/FileRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "midi/FluidSynthEngine.h"
#include "midi/ShortMessage.h"
#include "midi/audio/FluidLibrary.h"
#include "midi/audio/FluidSettings.h"

namespace velkaro {

namespace {

constexpr int kBlockFrames = 64;  // FluidSynth's smallest period

const char* FileTypeName(AudioFileType type) {
    switch (type) {
        case AudioFileType::Flac: return "flac";
        case AudioFileType::Ogg: return "oga";
        case AudioFileType::Wav: break;
    }
    return "wav";
}

// A note's start or release; it is sent just before the block with this index is rendered, so it
// takes effect at that block's first frame.
struct Event {
    int64_t block;
    bool on;
    int32_t note;
};

class FluidFileRenderer final : public MelodyRenderer {
public:
    explicit FluidFileRenderer(std::string soundFont) : soundFont_(std::move(soundFont)) {}

    RenderOutcome Render(const RenderRequest& request, const std::function<bool(double)>& progress) override {
        using Kind = RenderOutcome::Kind;
        const FluidLibrary* fluid = LoadFluidSynth();
        if (!fluid) return {Kind::NoSynthesizer, {}, 0, 0};
        FluidSettings settings(*fluid);
        fluid_settings_t* s = settings.get();
        if (!s) return {Kind::NoSynthesizer, {}, 0, 0};
        const SynthOptions sound;
        const double rate = sound.sampleRate;
        SetSynthSound(*fluid, s, rate, sound.effects);
        fluid->settings_setint(s, "audio.period-size", kBlockFrames);
        int block = kBlockFrames;  // what the renderer takes at a time
        // Read back rather than assumed: event times and the returned frame counts are all
        // multiples of this size, so a different one in the settings would shift every note.
        fluid->settings_getint(s, "audio.period-size", &block);
        fluid->settings_setstr(s, "audio.file.name", request.path.c_str());
        fluid->settings_setstr(s, "audio.file.type", FileTypeName(request.type));
        fluid->settings_setstr(s, "audio.file.format", "s16");  // Ogg: Vorbis, whatever this says

        struct DeleteSynth {
            const FluidLibrary* fluid;
            void operator()(fluid_synth_t* synth) const { fluid->delete_synth(synth); }
        };
        std::unique_ptr<fluid_synth_t, DeleteSynth> synth(fluid->new_synth(s), DeleteSynth{fluid});
        if (!synth) return {Kind::NoSynthesizer, {}, 0, 0};
        const std::string font = soundFont_.empty() ? DefaultSoundFont() : soundFont_;
        if (font.empty() || fluid->sfload(synth.get(), font.c_str(), 1) == FLUID_FAILED)
            return {Kind::NoSoundFont, font, 0, 0};
        // Chosen after the font is loaded, since the load's last argument resets the channel
        // presets.
        fluid->program_change(synth.get(), 0, std::clamp(request.program, 0, 127));

        // Each event at the block nearest its time, from the melody's start,
        // so that none drifts; at one block the releases go first.
        auto blockAt = [&](int64_t ms) {
            // At 48000 Hz and 64 frames a block, 10 ms is 480 frames or 7.5 blocks, rounded to 8;
            // an event is at most half a block off.
            return std::llround(static_cast<double>(std::max<int64_t>(ms, 0)) * rate / 1000.0 / block);
        };
        std::vector<Event> events;
        for (const TimedNote& n : request.notes) {
            if (!IsDataByte(n.note)) continue;  // as the output sends no such note
            events.push_back({blockAt(n.startMs), true, n.note});
            events.push_back({blockAt(n.startMs + std::max<int64_t>(n.lengthMs, 0)), false, n.note});
        }
        // When a key ends and starts again at the same block, the release has to reach the synth
        // first, or it would cut off the new note.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.block != b.block ? a.block < b.block : (!a.on && b.on);
        });
        const int64_t endBlock = blockAt(request.lengthMs);
        const int64_t tailBlocks = blockAt(kTailMs);
        // At least 1, as it divides the block number below.
        const int64_t progressEvery = std::max<int64_t>(1, blockAt(250));

        struct DeleteRenderer {
            const FluidLibrary* fluid;
            void operator()(fluid_file_renderer_t* r) const { fluid->delete_file_renderer(r); }
        };
        std::unique_ptr<fluid_file_renderer_t, DeleteRenderer> renderer(fluid->new_file_renderer(synth.get()),
                                                                        DeleteRenderer{fluid});
        // Creating the renderer opens the file, so a path that can't be written ends here, with no
        // frames rendered.
        if (!renderer) return {Kind::CannotWrite, request.path, 0, rate};
        size_t next = 0;
        int64_t at = 0;  // the block being rendered
        for (;; ++at) {
            for (; next < events.size() && events[next].block <= at; ++next) {
                if (events[next].on)
                    fluid->noteon(synth.get(), 0, events[next].note, 127);
                else
                    fluid->noteoff(synth.get(), 0, events[next].note);
            }
            // Both the requested length and the last event must be behind; then ringing voices may
            // fade for up to the tail, so one that never falls silent can't keep the loop going.
            // Tested before rendering, so at equals the number of blocks written.
            if (at >= endBlock && next == events.size() &&
                (fluid->active_voice_count(synth.get()) == 0 || at >= endBlock + tailBlocks))
                break;
            if (fluid->file_renderer_process_block(renderer.get()) != FLUID_OK)
                return {Kind::CannotWrite, request.path, at * block, rate};
            if (progress && at % progressEvery == 0) {
                // The tail lies past endBlock, hence the cap at 1.0 below; the lower bound of 1
                // avoids dividing by zero for a melody of no length.
                const double done = static_cast<double>(at) / static_cast<double>(std::max<int64_t>(endBlock, 1));
                if (!progress(std::min(done, 1.0))) return {Kind::Cancelled, {}, at * block, rate};
            }
        }
        renderer.reset();  // closes the file
        return {Kind::Ok, {}, at * block, rate};
    }

private:
    std::string soundFont_;
};

}  // namespace

std::unique_ptr<MelodyRenderer> CreateFluidFileRenderer(std::string soundFont) {
    return std::make_unique<FluidFileRenderer>(std::move(soundFont));
}

}  // namespace velkaro
