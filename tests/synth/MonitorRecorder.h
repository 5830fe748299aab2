#pragma once
// Records what a test server's null sink plays, and asks the server about
// its playback streams, through PulseAudio's protocol. A server here is any
// type with address() (PULSE_SERVER's form, "unix:...") and monitor() (the
// null sink's monitor source): PulseServer, PipeWireServer.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/synth/PulseServer.h"
#include "tests/synth/Signal.h"

namespace velkaro::test {

// Records what the server's null sink plays, with a short source latency
// (the simple API leaves the monitor at its default of seconds).
class MonitorRecorder {
public:
    template <typename Server>
    explicit MonitorRecorder(const Server& server) : MonitorRecorder(server.address(), server.monitor()) {}
    MonitorRecorder(const std::string& address, const std::string& monitor) {
        loop_ = pa_mainloop_new();
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "velkaro-test");
        if (pa_context_connect(context_, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        if (!iterateUntil([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                          [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }))
            return;
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, 48000, 2};
        stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = 480 * 2 * sizeof(float);
        pa_stream_set_read_callback(stream_, &MonitorRecorder::onRead, this);
        if (pa_stream_connect_record(stream_, monitor.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            return;
        ok_ = iterateUntil([&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
                           [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); });
    }
    ~MonitorRecorder() {
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_mainloop_free(loop_);
    }
    bool ok() const { return ok_; }

    // Peak level of the next `seconds` of the sink's output; -1 on failure.
    double peakOver(double seconds) {
        if (!ok_) return -1;
        wanted_ = static_cast<size_t>(seconds * 48000) * 2;
        samples_.clear();
        if (!iterateUntil([&] { return samples_.size() >= wanted_; },
                          [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }))
            return -1;
        return test::Peak(samples_);
    }

    // The left channel of the last `frames` frames peakOver() recorded.
    std::vector<float> left(size_t frames = 4800) const {
        std::vector<float> mono;
        const size_t all = samples_.size() / 2;
        for (size_t i = all > frames ? all - frames : 0; i < all; ++i) mono.push_back(samples_[2 * i]);
        return mono;
    }

private:
    bool iterateUntil(const std::function<bool()>& done, const std::function<bool()>& failed) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (failed() || std::chrono::steady_clock::now() > end) return false;
            pa_mainloop_iterate(loop_, 1, nullptr);
        }
        return true;
    }
    static void onRead(pa_stream* s, size_t, void* self) {
        auto* r = static_cast<MonitorRecorder*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            if (data && r->samples_.size() < r->wanted_) {
                const auto* f = static_cast<const float*>(data);
                r->samples_.insert(r->samples_.end(), f, f + bytes / sizeof(float));
            }
            pa_stream_drop(s);
        }
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool ok_ = false;
    size_t wanted_ = 0;
    std::vector<float> samples_;
};

// Runs `query` on a fresh connection to the server at `address`; it calls
// done() when its answer is in. False when the server cannot be asked.
inline bool AskServer(const std::string& address,
                      const std::function<pa_operation*(pa_context*, bool* done)>& query) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "velkaro-test");
    bool done = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto alive = [&] {
        return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && std::chrono::steady_clock::now() < end;
    };
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (alive() && pa_context_get_state(context) != PA_CONTEXT_READY) pa_mainloop_iterate(loop, 1, nullptr);
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            if (pa_operation* op = query(context, &done)) {
                while (alive() && !done) pa_mainloop_iterate(loop, 1, nullptr);
                pa_operation_unref(op);
            }
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return done;
}

// Indexes of the playback streams the server has now; nothing when it
// cannot be asked.
template <typename Server>
std::optional<std::vector<uint32_t>> SinkInputs(const Server& server) {
    struct Answer {
        std::vector<uint32_t> found;
        bool* done = nullptr;
    } answer;
    const bool ok = AskServer(server.address(), [&](pa_context* c, bool* done) {
        answer.done = done;
        return pa_context_get_sink_input_info_list(
            c,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (eol)
                    *a->done = true;
                else if (info)
                    a->found.push_back(info->index);
            },
            &answer);
    });
    if (!ok) return std::nullopt;
    return answer.found;
}

template <typename Server>
int CountSinkInputs(const Server& server) {
    const auto inputs = SinkInputs(server);
    return inputs ? static_cast<int>(inputs->size()) : -1;
}

// Ends a playback stream from the server's side, as when its device goes.
// True when the server did end it.
template <typename Server>
bool KillSinkInput(const Server& server, uint32_t index) {
    struct Answer {
        bool* done = nullptr;
        bool killed = false;
    } answer;
    const bool asked = AskServer(server.address(), [&](pa_context* c, bool* done) {
        answer.done = done;
        return pa_context_kill_sink_input(
            c, index,
            [](pa_context*, int success, void* data) {
                auto* a = static_cast<Answer*>(data);
                a->killed = success != 0;
                *a->done = true;
            },
            &answer);
    });
    return asked && answer.killed;
}

}  // namespace velkaro::test
