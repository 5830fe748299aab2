#include "midi/SynthAudio.h"

#include <pipewire/impl.h>
#include <pipewire/pipewire.h>
#include <sched.h>
#include <sys/stat.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "midi/audio/BufferSteps.h"
#include "midi/audio/IdleRule.h"
#include "midi/audio/Realtime.h"
#include "midi/audio/Retirer.h"

namespace velkaro {

namespace {

constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * static_cast<int>(sizeof(float));
constexpr int kAnswerTimeoutMs = 2000;
constexpr int64_t kAnnounceWithinNs = 1'000'000'000;
// The PulseAudio stream's loop thread's priority.
constexpr int kRealtimePriority = 10;

void InitPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] {
        pw_init(nullptr, nullptr);
        // PipeWire's warnings (a module it could not load, a thread it could
        // not raise) are not the user's business; PIPEWIRE_DEBUG still
        // chooses for whoever sets it.
        if (!std::getenv("PIPEWIRE_DEBUG")) pw_log_set_level(SPA_LOG_LEVEL_ERROR);
    });
}

bool IsSocket(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The socket libpipewire connects to: PIPEWIRE_REMOTE (a name, or a path
// when absolute, "pipewire-0" by default) in PIPEWIRE_RUNTIME_DIR, else
// XDG_RUNTIME_DIR, else the system-wide /run/pipewire; "" when there is
// none. Looking first spares a desktop without PipeWire the context, which
// costs milliseconds at start.
std::string PipeWireSocket(std::string& looked) {
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string name = remote && *remote ? remote : "pipewire-0";
    looked = name;
    if (name[0] == '/') return IsSocket(name) ? name : std::string();
    const char* dir = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!dir || !*dir) dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir) {
        looked = std::string(dir) + "/" + name;
        if (IsSocket(looked)) return looked;
    }
    const std::string system = "/run/pipewire/" + name;
    return IsSocket(system) ? system : std::string();
}

std::string Latency(int frames, double rate) {
    return std::to_string(frames) + "/" + std::to_string(static_cast<int>(rate));
}

// A native PipeWire playback stream (libpipewire's client API) on a thread
// loop of its own. The stream is made and linked once, at open, and kept for
// the output's life: going idle deactivates it (PipeWire then schedules
// nothing of ours, and its sink can suspend), the next note activates it
// again, which costs no negotiation and no linking.
//
// FluidSynth renders in the stream's process callback, on PipeWire's data
// thread (real-time where the system allows), exactly the frames the graph
// asks for in this cycle: a note sounds after one quantum. The quantum is
// asked for through node.latency, a FluidSynth block (64 frames) at first.
// A cycle whose buffer was handed over after the graph's next cycle was due
// reached the sink too late: an underrun, and the latency asked for then
// grows one step for the rest of the run (BufferSteps, kept by the owner
// across streams).
//
// Threads: the loop's thread runs the core's and the stream's events and
// our loop events; wake(), pauseIfIdle() and mute() take the loop's lock.
// The process callback takes no lock and allocates nothing: it hands the
// growth to the loop's thread through a loop event.
class PipeWireOutput final : public AudioOutput {
public:
    PipeWireOutput(AudioSource& source, const AudioParams& params, BufferSteps& steps)
        : source_(source), params_(params), steps_(steps), idle_(params.idleFrames) {}

    ~PipeWireOutput() override {
        if (!loop_) return;
        pw_thread_loop_lock(loop_);
        if (stream_) {
            spa_hook_remove(&streamListener_);
            pw_stream_destroy(stream_);
        }
        if (core_) {
            spa_hook_remove(&coreListener_);
            pw_core_disconnect(core_);
        }
        for (spa_source* event : {growEvent_, announceEvent_, reconnectEvent_})
            if (event) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), event);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        if (context_) pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }

    // Connects, waits for the server's answer and asks it for the stream.
    // `why` says what failed.
    bool open(std::string& why) {
        std::string looked;
        if (PipeWireSocket(looked).empty()) return fail(why, "no PipeWire socket at " + looked);
        InitPipeWire();
        loop_ = pw_thread_loop_new("velkaro-pipewire", nullptr);
        if (!loop_) return fail(why, "no PipeWire thread loop");
        if (!makeContext(why)) return false;
        if (pw_thread_loop_start(loop_) < 0) return fail(why, "the PipeWire thread loop does not start");

        pw_thread_loop_lock(loop_);
        const bool ok = connect(why) && makeStream(why);
        pw_thread_loop_unlock(loop_);
        return ok;
    }

    void wake() override {
        pw_thread_loop_lock(loop_);
        idle_.reset();
        if (!active_ && !failed_.load() && !muted_.load()) {
            wakeNs_.store(SteadyNowNs());
            resumes_.fetch_add(1);
            restart_.store(true);
            active_ = true;
            paused_.store(false);
            pw_stream_set_active(stream_, true);
        }
        pw_thread_loop_unlock(loop_);
    }

    void pauseIfIdle() override {
        pw_thread_loop_lock(loop_);
        if (active_ && idle_.idle()) deactivate();
        pw_thread_loop_unlock(loop_);
    }

    void mute() override {
        muted_.store(true);
        pw_thread_loop_lock(loop_);
        if (active_ && !failed_.load()) deactivate();
        pw_thread_loop_unlock(loop_);
    }

    bool failed() const override { return failed_.load(); }
    std::string name() const override { return "pipewire"; }
    std::string server() const override {
        pw_thread_loop_lock(loop_);
        std::string name = serverName_;
        pw_thread_loop_unlock(loop_);
        return name;
    }

    AudioOutputStats stats() const override {
        AudioOutputStats s;
        s.resumes = resumes_.load();
        s.underflows = underflows_.load();
        s.lastWakeNs = wakeNs_.load();
        // Rendered into the graph's buffer, which the sink plays in the same cycle.
        s.lastRenderedNs = s.lastAudibleNs = renderedNs_.load();
        s.paused = paused_.load();
        s.bufferFrames = quantum_.load();
        s.bufferSteps = steps_.step();
        return s;
    }

private:
    static bool fail(std::string& why, const std::string& what) {
        why = what;
        return false;
    }

    // A client context with what a playback stream needs and no more: no
    // configuration file is read (the client's own loads modules we do not
    // use, at twice the cost). The data thread, where we render, raises
    // itself to real-time priority where the system allows, as the
    // PulseAudio stream's thread does.
    bool makeContext(std::string& why) {
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                                  pw_properties_new(PW_KEY_CONFIG_NAME, "null", nullptr), 0);
        if (!context_) return fail(why, std::string("no PipeWire context: ") + std::strerror(errno));
        pw_context_add_spa_lib(context_, "audio.convert.*", "audioconvert/libspa-audioconvert");
        pw_context_add_spa_lib(context_, "support.*", "support/libspa-support");
        for (const char* module :
             {"libpipewire-module-protocol-native", "libpipewire-module-client-node", "libpipewire-module-adapter"})
            if (!pw_context_load_module(context_, module, nullptr, nullptr))
                return fail(why, std::string("PipeWire's ") + module + " does not load");
        return true;
    }

    // Loop lock held.
    bool connect(std::string& why) {
        core_ = pw_context_connect(context_, nullptr, 0);
        if (!core_) {
            const int error = errno;
            const char* remote = std::getenv("PIPEWIRE_REMOTE");
            return fail(why, std::string("no PipeWire server at ") + (remote ? remote : "pipewire-0") + ": " +
                                 std::strerror(error));
        }
        static const pw_core_events kCoreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.info = &PipeWireOutput::onCoreInfo;
            events.done = &PipeWireOutput::onCoreDone;
            events.error = &PipeWireOutput::onCoreError;
            return events;
        }();
        pw_core_add_listener(core_, &coreListener_, &kCoreEvents, this);
        syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
        if (!waitUntil([&] { return synced_ || failed_.load(); }) || failed_.load())
            return fail(why, "the PipeWire server does not answer");
        return true;
    }

    // Loop lock held.
    bool makeStream(std::string& why) {
        const std::string latency = Latency(steps_.frames(), params_.sampleRate);
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
            PW_KEY_APP_NAME, "Velkaro", PW_KEY_NODE_NAME, "velkaro", PW_KEY_NODE_DESCRIPTION, "Velkaro",
            PW_KEY_NODE_LATENCY, latency.c_str(), nullptr);
        stream_ = pw_stream_new(core_, "Velkaro", props);
        if (!stream_) return fail(why, "PipeWire refuses a playback stream");
        askedStep_ = steps_.step();
        static const pw_stream_events kStreamEvents = [] {
            pw_stream_events events{};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.state_changed = &PipeWireOutput::onStreamState;
            events.process = &PipeWireOutput::onProcess;
            events.io_changed = &PipeWireOutput::onIoChanged;
            return events;
        }();
        pw_stream_add_listener(stream_, &streamListener_, &kStreamEvents, this);
        growEvent_ = pw_loop_add_event(pw_thread_loop_get_loop(loop_), &PipeWireOutput::onGrow, this);
        announceEvent_ = pw_loop_add_event(pw_thread_loop_get_loop(loop_), &PipeWireOutput::onAnnounce, this);
        reconnectEvent_ = pw_loop_add_event(pw_thread_loop_get_loop(loop_), &PipeWireOutput::onReconnect, this);
        if (!growEvent_ || !announceEvent_ || !reconnectEvent_) return fail(why, "no PipeWire loop event");
        // Not waited for: the server has answered, and the stream gets
        // going while the program goes on starting. One the server then
        // refuses fails the output (onStreamState), and the next note
        // opens a new one.
        if (!connectStream()) return fail(why, "PipeWire refuses a playback stream");
        return true;
    }

    // Connects the stream to the default sink: inactive unless something
    // plays now. Loop lock held.
    bool connectStream() {
        uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = static_cast<uint32_t>(params_.sampleRate);
        info.channels = kChannels;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* format = spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
        auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                  PW_STREAM_FLAG_RT_PROCESS);
        if (!active_) flags = static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_INACTIVE);
        ready_ = false;
        restart_.store(true);
        return pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, &format, 1) >= 0;
    }

    // Waits on the loop, lock held, until `done` or the server's time is up.
    template <typename Done>
    bool waitUntil(Done done) {
        timespec deadline{};
        pw_thread_loop_get_time(loop_, &deadline, static_cast<int64_t>(kAnswerTimeoutMs) * SPA_NSEC_PER_MSEC);
        while (!done())
            if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) return done();
        return true;
    }

    // Loop lock held.
    void deactivate() {
        pw_stream_set_active(stream_, false);
        active_ = false;
        paused_.store(true);
    }

    // The data thread's part: no lock, no allocation.
    void process() {
        pw_buffer* b = pw_stream_dequeue_buffer(stream_);
        if (!b) return;
        spa_data& data = b->buffer->datas[0];
        auto* out = static_cast<float*>(data.data);
        if (!out) {
            pw_stream_queue_buffer(stream_, b);
            return;
        }
        if (!priorityChecked_) {
            priorityChecked_ = true;
            // Unless PipeWire raised it already; without the right to, it
            // stays as it was.
            if (sched_getscheduler(0) == SCHED_OTHER) RaiseThisThreadToRealtime(kRealtimePriority);
        }
        int frames = static_cast<int>(data.maxsize / kFrameBytes);
        if (b->requested > 0) frames = std::min(frames, static_cast<int>(b->requested));
        const bool sounding = muted_.load() ? (std::memset(out, 0, static_cast<size_t>(frames) * kFrameBytes), false)
                                            : source_.renderInterleaved(out, frames);
        data.chunk->offset = 0;
        data.chunk->stride = kFrameBytes;
        data.chunk->size = static_cast<uint32_t>(frames * kFrameBytes);
        pw_stream_queue_buffer(stream_, b);

        const int64_t handedNs = SteadyNowNs();
        if (renderedNs_.load() < wakeNs_.load()) renderedNs_.store(handedNs);
        quantum_.store(frames);
        // A growth is said once the graph took it, or a moment after.
        if (const int64_t by = announceBy_.load(std::memory_order_relaxed);
            by != 0 && (frames != announceFrom_.load(std::memory_order_relaxed) || handedNs > by)) {
            announceBy_.store(0, std::memory_order_relaxed);
            pw_loop_signal_event(pw_thread_loop_get_loop(loop_), announceEvent_);
        }
        if (lateFor(handedNs)) {
            underflows_.fetch_add(1);
            if (steps_.underrun(askedStep_.load(), frames))
                pw_loop_signal_event(pw_thread_loop_get_loop(loop_), growEvent_);
        }
        if (idle_.feed(sounding, frames)) source_.outputIdle();
    }

    // The buffer handed over at `ns` (the monotonic clock, as the graph's)
    // came after the next cycle was due. The first cycle after a resume
    // counts nothing: the graph may have been waiting for us. Data thread.
    bool lateFor(int64_t ns) {
        const spa_io_position* position = position_.load(std::memory_order_acquire);
        if (restart_.exchange(false) || !position) return false;
        const uint64_t due = position->clock.next_nsec;
        return due > 0 && static_cast<uint64_t>(ns) > due;
    }

    // Loop thread: asks the graph for the grown quantum and says so, once
    // for each step.
    void grow() {
        if (!stream_) return;
        const int frames = steps_.frames();
        const std::string latency = Latency(frames, params_.sampleRate);
        const spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str())};
        const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
        pw_stream_update_properties(stream_, &dict);
        askedStep_.store(steps_.step());
        announceFrames_ = frames;
        announceFrom_.store(quantum_.load());
        announceBy_.store(SteadyNowNs() + kAnnounceWithinNs);
    }

    // Loop thread: the grown quantum, as the graph took it (another client
    // may hold the graph at a smaller one).
    void announce() {
        std::fprintf(stderr,
                     "velkaro: the audio ran short (underrun); its buffer grows to %.1f ms for the rest of the run "
                     "(the graph runs at %.1f ms)\n",
                     1000.0 * announceFrames_ / params_.sampleRate, 1000.0 * quantum_.load() / params_.sampleRate);
    }

    static void onCoreInfo(void* self, const pw_core_info* info) {
        auto* out = static_cast<PipeWireOutput*>(self);
        if (info && info->version) out->serverName_ = std::string("PipeWire ") + info->version;
    }
    static void onCoreDone(void* self, uint32_t id, int seq) {
        auto* out = static_cast<PipeWireOutput*>(self);
        if (id == PW_ID_CORE && seq == out->syncSeq_) out->synced_ = true;
        pw_thread_loop_signal(out->loop_, false);
    }
    static void onCoreError(void* self, uint32_t id, int, int res, const char*) {
        auto* out = static_cast<PipeWireOutput*>(self);
        // The connection is gone (the server ended): the next note opens a
        // new output.
        if (id == PW_ID_CORE && res == -EPIPE) out->failed_.store(true);
        pw_thread_loop_signal(out->loop_, false);
    }
    // A stream the server ended (its sink input killed, its sink gone) is
    // connected again at once, to the default sink, playing if it was; one
    // that ends again before it ever got going, or whose connection is gone,
    // fails the output, and the next note opens a new one.
    static void onStreamState(void* self, pw_stream_state, pw_stream_state state, const char*) {
        auto* out = static_cast<PipeWireOutput*>(self);
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
            out->ready_ = true;
        } else if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && out->synced_)) {
            if (out->ready_ && !out->failed_.load())
                pw_loop_signal_event(pw_thread_loop_get_loop(out->loop_), out->reconnectEvent_);
            else
                out->failed_.store(true);
            out->ready_ = false;
        }
        pw_thread_loop_signal(out->loop_, false);
    }
    void reconnect() {
        if (failed_.load() || muted_.load()) return;
        pw_stream_disconnect(stream_);
        if (!connectStream()) failed_.store(true);
    }
    static void onReconnect(void* self, uint64_t) { static_cast<PipeWireOutput*>(self)->reconnect(); }
    static void onProcess(void* self) { static_cast<PipeWireOutput*>(self)->process(); }
    // The graph's position block, where the clock of each cycle is.
    static void onIoChanged(void* self, uint32_t id, void* area, uint32_t size) {
        if (id != SPA_IO_Position) return;
        auto* out = static_cast<PipeWireOutput*>(self);
        out->position_.store(area && size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area) : nullptr,
                             std::memory_order_release);
    }
    static void onGrow(void* self, uint64_t) { static_cast<PipeWireOutput*>(self)->grow(); }
    static void onAnnounce(void* self, uint64_t) { static_cast<PipeWireOutput*>(self)->announce(); }

    AudioSource& source_;
    const AudioParams params_;
    BufferSteps& steps_;
    IdleRule idle_;

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    // Guarded by the loop lock.
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    pw_stream* stream_ = nullptr;
    spa_hook streamListener_{};
    spa_source* growEvent_ = nullptr;
    spa_source* announceEvent_ = nullptr;
    spa_source* reconnectEvent_ = nullptr;
    bool ready_ = false;  // the stream got going since it was last connected
    int announceFrames_ = 0;  // the quantum the last growth asked for
    int syncSeq_ = 0;
    bool synced_ = false;
    bool active_ = false;
    std::string serverName_;

    // The data thread's own.
    bool priorityChecked_ = false;
    std::atomic<const spa_io_position*> position_{nullptr};

    std::atomic<int> askedStep_{0};  // the step node.latency asks for
    std::atomic<bool> restart_{false};
    std::atomic<bool> muted_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> paused_{true};
    std::atomic<int> quantum_{0};
    std::atomic<int> announceFrom_{0};     // the quantum before the last growth
    std::atomic<int64_t> announceBy_{0};   // say it by then; 0: nothing to say
    std::atomic<int64_t> wakeNs_{0};
    std::atomic<int64_t> renderedNs_{0};
    std::atomic<uint64_t> resumes_{0};
    std::atomic<uint64_t> underflows_{0};
};

}  // namespace

std::unique_ptr<AudioOutput> OpenPipeWireOutput(AudioSource& source, const AudioParams& params, BufferSteps& steps,
                                                Retirer& retirer, std::string* why) {
    auto out = std::make_unique<PipeWireOutput>(source, params, steps);
    std::string failure;
    if (!out->open(failure)) {
        if (why) *why = failure;
        // Its loop may hold the server's last events: closed away from here.
        retirer.retire(std::move(out));
        return nullptr;
    }
    return out;
}

}  // namespace velkaro
