#pragma once
// What a PulseAudio server's sink plays, heard through the server's
// protocol (PulseAudio, or pipewire-pulse): a recording of the sink's
// monitor, handed block by block, stamped with the steady clock on arrival,
// to the caller's callback; and, for the benchmarks, a silent playback
// stream of low latency, which keeps the sink rendering in real time (an
// idle null sink renders seconds ahead and its monitor then delivers late
// and in bursts). Each has its own connection and main-loop thread. By
// default the server is the session's (scripts/with-desktop.sh: PULSE_SERVER,
// the null sink velkaro_null); tests name their own servers.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The real-time priority the program's own audio threads take, so that the
// recording's stamps are as good as the program's wake-ups.
#include "midi/audio/Realtime.h"

namespace velkaro::testing {

constexpr double kSinkRate = 48000;

inline int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class MonitorTap {
public:
    // Called on the recording's own thread for each block: stereo float
    // frames, or nullptr for a hole the server reported, with the
    // steady-clock time the block arrived. It must not wait for a lock a
    // thread of ordinary priority may hold when the reader runs at real-time
    // priority.
    using OnBlock = std::function<void(const float* interleaved, int frames, int64_t arrivalNs)>;

    struct Options {
        const char* clientName = "velkaro-bench";
        // The server's address (PULSE_SERVER's form, "unix:..."); empty:
        // PULSE_SERVER, else the client configuration's server.
        std::string server;
        std::string monitor = "velkaro_null.monitor";
        int readFrames = 96;     // the recording's block
        // The silent playback stream beside the recording (a test that
        // counts the server's playback streams goes without).
        bool keepAlive = true;
        // Both threads ask for SCHED_FIFO (the stamps are only as good as the
        // reader's wake-ups).
        bool realtime = false;
    };

    explicit MonitorTap(OnBlock onBlock) : onBlock_(std::move(onBlock)) {}
    MonitorTap(const MonitorTap&) = delete;
    MonitorTap& operator=(const MonitorTap&) = delete;
    ~MonitorTap() {
        monitor_.close();
        keepAlive_.close();
    }

    // Connects to the server (twice with the silent stream) and starts the
    // streams, each on its own connection and thread: on pipewire-pulse a
    // monitor recorded on the connection that also plays stalls (it
    // delivered 0-1.9 s of audio in 3 s). On failure `why` says what is
    // missing.
    bool start(const Options& options, std::string& why) {
        const std::string name = options.clientName;
        if (options.keepAlive) {
            if (!keepAlive_.open((name + " (keep-alive)").c_str(), options.server, options.realtime, why))
                return false;
            keepAlive_.lock();
            const bool ok = startKeepAlive(why);
            keepAlive_.unlock();
            if (!ok) return false;
        }
        if (!monitor_.open(name.c_str(), options.server, options.realtime, why)) return false;
        monitor_.lock();
        const bool ok = startMonitor(options.monitor, options.readFrames, why);
        monitor_.unlock();
        return ok;
    }

    // The server's name as it gives it: "pulseaudio", or "PulseAudio (on
    // PipeWire 0.3.65)" for pipewire-pulse; "" before start(). This and
    // playbackStreams() ask the server on the recording's connection: never
    // from OnBlock (its thread holds that connection's lock).
    std::string serverName() {
        struct Answer {
            std::string name;
            bool done = false;
        } answer;
        if (!monitor_.context) return "";
        monitor_.lock();
        ask(pa_context_get_server_info(
                monitor_.context,
                [](pa_context*, const pa_server_info* info, void* data) {
                    auto* a = static_cast<Answer*>(data);
                    if (info && info->server_name) a->name = info->server_name;
                    a->done = true;
                },
                &answer),
            answer.done);
        monitor_.unlock();
        return answer.name;
    }

    // The server's playback streams now, each with its properties (on
    // pipewire-pulse PipeWire's native streams too, without "client.api");
    // nothing when the server does not answer within 5 s.
    struct PlaybackStream {
        uint32_t index = 0;
        std::map<std::string, std::string> properties;
    };
    std::vector<PlaybackStream> playbackStreams() {
        struct Answer {
            std::vector<PlaybackStream> streams;
            bool done = false;
        } answer;
        if (!monitor_.context) return {};
        monitor_.lock();
        pa_operation* op = pa_context_get_sink_input_info_list(
            monitor_.context,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (eol) {
                    a->done = true;
                    return;
                }
                if (!info) return;
                PlaybackStream stream;
                stream.index = info->index;
                void* state = nullptr;
                while (const char* key = pa_proplist_iterate(info->proplist, &state))
                    if (const char* value = pa_proplist_gets(info->proplist, key)) stream.properties[key] = value;
                a->streams.push_back(std::move(stream));
            },
            &answer);
        const bool ok = ask(op, answer.done);
        monitor_.unlock();
        return ok ? answer.streams : std::vector<PlaybackStream>{};
    }

    // The reader got real-time priority.
    bool realtime() const { return monitor_.realtime.load(); }
    // A stream failed on the way (the server went, say), or the caller
    // said something did.
    bool failed() const { return failed_.load(); }
    void setFailed() { failed_.store(true); }

private:
    // Waits, the recording's loop lock held, for the answer to a query
    // made on its connection (at most 5 s).
    bool ask(pa_operation* op, const bool& done) {
        if (!op) return false;
        const bool ok = monitor_.waitFor([&] { return done; },
                                         [&] { return pa_operation_get_state(op) == PA_OPERATION_CANCELLED; });
        pa_operation_unref(op);
        return ok;
    }

    static bool fail(std::string& why, const std::string& what) {
        why = what;
        return false;
    }

    // One connection to the server with its own threaded main loop; its
    // streams are used under its lock.
    struct Connection {
        pa_threaded_mainloop* loop = nullptr;
        pa_context* context = nullptr;
        pa_stream* stream = nullptr;
        std::atomic<bool> realtime{false};

        void lock() { pa_threaded_mainloop_lock(loop); }
        void unlock() { pa_threaded_mainloop_unlock(loop); }

        bool open(const char* clientName, const std::string& server, bool raise, std::string& why) {
            loop = pa_threaded_mainloop_new();
            if (!loop || pa_threaded_mainloop_start(loop) < 0) return fail(why, "no PulseAudio main loop");
            lock();
            // The loop's API is safe from another thread only under its lock.
            if (raise) pa_threaded_mainloop_once_unlocked(loop, &Connection::RaisePriority, this);
            context = pa_context_new(pa_threaded_mainloop_get_api(loop), clientName);
            // nullptr: PULSE_SERVER, else the client configuration's server.
            const bool ok =
                context &&
                pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                                   nullptr) >= 0 &&
                waitFor([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                        [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); });
            unlock();
            if (ok) return true;
            const char* named = server.empty() ? std::getenv("PULSE_SERVER") : server.c_str();
            return fail(why, std::string("no PulseAudio server at ") + (named ? named : "(PULSE_SERVER unset)"));
        }

        void close() {
            if (!loop) return;
            pa_threaded_mainloop_stop(loop);
            if (stream) {
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
            if (context) {
                pa_context_disconnect(context);
                pa_context_unref(context);
            }
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }

        // Waits, loop lock held, until `ready` or `broken`, at most 5 s.
        template <typename Ready, typename Broken>
        bool waitFor(Ready ready, Broken broken) {
            const int64_t end = SteadyNs() + 5'000'000'000;
            while (!ready()) {
                if (broken() || SteadyNs() > end) return false;
                unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                lock();
            }
            return true;
        }

        bool streamReady() {
            return waitFor([&] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                           [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
        }

        static void RaisePriority(pa_threaded_mainloop*, void* self) {
            if (RaiseThisThreadToRealtime(20)) static_cast<Connection*>(self)->realtime.store(true);
        }
    };

    bool startKeepAlive(std::string& why) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kSinkRate), 2};
        pa_stream*& s = keepAlive_.stream;
        s = pa_stream_new(keepAlive_.context, "keep sink in real time", &format, nullptr);
        if (!s) return fail(why, "no playback stream");
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = 240 * 8;  // 5 ms
        attr.prebuf = 0;         // plays from the start, never waits to refill
        attr.minreq = 48 * 8;
        attr.fragsize = static_cast<uint32_t>(-1);
        pa_stream_set_write_callback(s, &MonitorTap::onWrite, this);
        if (pa_stream_connect_playback(s, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0 ||
            !keepAlive_.streamReady())
            return fail(why, "the silent playback stream does not start");
        return true;
    }

    bool startMonitor(const std::string& monitor, int readFrames, std::string& why) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kSinkRate), 2};
        pa_stream*& s = monitor_.stream;
        s = pa_stream_new(monitor_.context, "sink monitor", &format, nullptr);
        if (!s) return fail(why, "no record stream");
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(readFrames * 8);
        pa_stream_set_read_callback(s, &MonitorTap::onRead, this);
        if (pa_stream_connect_record(s, monitor.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0 ||
            !monitor_.streamReady())
            return fail(why, "no source " + monitor + " on the server");
        pa_stream_set_state_callback(s, &MonitorTap::onState, this);
        return true;
    }

    static void onWrite(pa_stream* s, size_t nbytes, void* self) {
        auto* tap = static_cast<MonitorTap*>(self);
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

    static void onState(pa_stream* s, void* self) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) static_cast<MonitorTap*>(self)->failed_.store(true);
    }

    static void onRead(pa_stream* s, size_t, void* self) {
        const int64_t now = SteadyNs();  // before anything else
        auto* tap = static_cast<MonitorTap*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            tap->onBlock_(static_cast<const float*>(data), static_cast<int>(bytes / (2 * sizeof(float))), now);
            pa_stream_drop(s);
        }
    }

    OnBlock onBlock_;
    std::atomic<bool> failed_{false};
    Connection keepAlive_;  // the silent playback stream
    Connection monitor_;    // the recording
};

}  // namespace velkaro::testing
