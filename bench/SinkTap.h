#pragma once
// What the audio benchmarks hear: a connection to the session's PulseAudio
// server (scripts/with-desktop.sh: the null sink velkaro_null) with a silent
// playback stream of low latency, which keeps the sink rendering in real
// time (an idle null sink renders seconds ahead and its monitor then
// delivers late and in bursts), and a recording of the sink's monitor,
// handed block by block, stamped with the steady clock on arrival, to the
// benchmark's own callback.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "midi/audio/Realtime.h"

namespace velkaro::bench {

constexpr double kSinkRate = 48000;
constexpr const char* kSinkMonitor = "velkaro_null.monitor";

inline int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SinkTap {
public:
    // Called on the tap's own thread for each block of the recording:
    // stereo float frames, or nullptr for a hole the server reported, with
    // the steady-clock time the block arrived. It must not wait for a lock a
    // thread of ordinary priority may hold when the reader runs at real-time
    // priority.
    using OnBlock = std::function<void(const float* interleaved, int frames, int64_t arrivalNs)>;

    struct Options {
        const char* clientName = "velkaro-bench";
        int readFrames = 96;     // the recording's block
        bool realtime = false;   // the reader asks for SCHED_FIFO (its stamps are only as good as its wake-ups)
    };

    explicit SinkTap(OnBlock onBlock) : onBlock_(std::move(onBlock)) {}
    SinkTap(const SinkTap&) = delete;
    SinkTap& operator=(const SinkTap&) = delete;
    ~SinkTap() {
        if (!loop_) return;
        pa_threaded_mainloop_stop(loop_);
        for (pa_stream* s : {keepAlive_, monitor_})
            if (s) {
                pa_stream_disconnect(s);
                pa_stream_unref(s);
            }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    // Connects to the server PULSE_SERVER names (or the default one) and
    // starts both streams; on failure `why` says what is missing.
    bool start(const Options& options, std::string& why) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return fail(why, "no PulseAudio main loop");
        pa_threaded_mainloop_lock(loop_);
        // The loop's API is safe from another thread only under its lock.
        if (options.realtime) pa_threaded_mainloop_once_unlocked(loop_, &SinkTap::RaisePriority, this);
        const bool ok = connect(options.clientName, why) && startKeepAlive(why) && startMonitor(options.readFrames, why);
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // The reader got real-time priority.
    bool realtime() const { return realtime_.load(); }
    // The silent stream failed on the way, or the benchmark said something did.
    bool failed() const { return failed_.load(); }
    void setFailed() { failed_.store(true); }

private:
    static bool fail(std::string& why, const std::string& what) {
        why = what;
        return false;
    }

    static void RaisePriority(pa_threaded_mainloop*, void* self) {
        if (RaiseThisThreadToRealtime(20)) static_cast<SinkTap*>(self)->realtime_.store(true);
    }

    // Waits, loop lock held, until `ready` or `broken`, at most 5 s.
    template <typename Ready, typename Broken>
    bool waitFor(Ready ready, Broken broken) {
        const int64_t end = SteadyNs() + 5'000'000'000;
        while (!ready()) {
            if (broken() || SteadyNs() > end) return false;
            pa_threaded_mainloop_unlock(loop_);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(loop_);
        }
        return true;
    }

    bool connect(const char* clientName, std::string& why) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
        if (!context_) return fail(why, "no PulseAudio context");
        // nullptr: PULSE_SERVER, else the client configuration's server.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            !waitFor([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                     [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); })) {
            const char* server = std::getenv("PULSE_SERVER");
            return fail(why, std::string("no PulseAudio server at ") + (server ? server : "(PULSE_SERVER unset)"));
        }
        return true;
    }

    bool startKeepAlive(std::string& why) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kSinkRate), 2};
        keepAlive_ = pa_stream_new(context_, "keep sink in real time", &format, nullptr);
        if (!keepAlive_) return fail(why, "no playback stream");
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = 240 * 8;  // 5 ms
        attr.prebuf = 0;         // plays from the start, never waits to refill
        attr.minreq = 48 * 8;
        attr.fragsize = static_cast<uint32_t>(-1);
        pa_stream_set_write_callback(keepAlive_, &SinkTap::onWrite, this);
        if (pa_stream_connect_playback(keepAlive_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0 ||
            !waitFor([&] { return pa_stream_get_state(keepAlive_) == PA_STREAM_READY; },
                     [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(keepAlive_)); }))
            return fail(why, "the silent playback stream does not start");
        return true;
    }

    bool startMonitor(int readFrames, std::string& why) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kSinkRate), 2};
        monitor_ = pa_stream_new(context_, "sink monitor", &format, nullptr);
        if (!monitor_) return fail(why, "no record stream");
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(readFrames * 8);
        pa_stream_set_read_callback(monitor_, &SinkTap::onRead, this);
        if (pa_stream_connect_record(monitor_, kSinkMonitor, &attr, PA_STREAM_ADJUST_LATENCY) < 0 ||
            !waitFor([&] { return pa_stream_get_state(monitor_) == PA_STREAM_READY; },
                     [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(monitor_)); }))
            return fail(why, std::string("no source ") + kSinkMonitor + " on the server");
        return true;
    }

    static void onWrite(pa_stream* s, size_t nbytes, void* self) {
        auto* tap = static_cast<SinkTap*>(self);
        while (nbytes > 0) {
            void* data = nullptr;
            size_t n = nbytes;
            if (pa_stream_begin_write(s, &data, &n) < 0 || !data || n == 0) {
                tap->failed_.store(true);
                return;
            }
            n = std::min(n, nbytes);
            std::memset(data, 0, n);
            if (pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                tap->failed_.store(true);
                return;
            }
            nbytes -= n;
        }
    }

    static void onRead(pa_stream* s, size_t, void* self) {
        const int64_t now = SteadyNs();  // before anything else
        auto* tap = static_cast<SinkTap*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            tap->onBlock_(static_cast<const float*>(data), static_cast<int>(bytes / (2 * sizeof(float))), now);
            pa_stream_drop(s);
        }
    }

    OnBlock onBlock_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* keepAlive_ = nullptr;
    pa_stream* monitor_ = nullptr;
    std::atomic<bool> failed_{false};
    std::atomic<bool> realtime_{false};
};

}  // namespace velkaro::bench
