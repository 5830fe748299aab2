#pragma once
// Records what a PulseServer's null sink plays.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <vector>

#include "tests/synth/PulseServer.h"
#include "tests/synth/Signal.h"

namespace velkaro::test {

// Records what the server's null sink plays, with a short source latency
// (the simple API leaves the monitor at its default of seconds).
class MonitorRecorder {
public:
    explicit MonitorRecorder(const PulseServer& server) {
        loop_ = pa_mainloop_new();
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "velkaro-test");
        if (pa_context_connect(context_, server.address().c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        if (!iterateUntil([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                          [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }))
            return;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};
        stream_ = pa_stream_new(context_, "monitor", &spec, nullptr);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = 480 * 2 * sizeof(float);
        pa_stream_set_read_callback(stream_, &MonitorRecorder::onRead, this);
        if (pa_stream_connect_record(stream_, server.monitor().c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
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

// Playback streams the server has now; -1 when it cannot be asked.
inline int CountSinkInputs(const PulseServer& server) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "velkaro-test");
    int count = -1;
    bool done = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto alive = [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) &&
                              std::chrono::steady_clock::now() < end; };
    if (pa_context_connect(context, server.address().c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (alive() && pa_context_get_state(context) != PA_CONTEXT_READY) pa_mainloop_iterate(loop, 1, nullptr);
        struct Query {
            int found = 0;
            bool* done;
        } query{0, &done};
        pa_operation* op = pa_context_get_sink_input_info_list(
            context,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* q = static_cast<Query*>(data);
                if (eol)
                    *q->done = true;
                else if (info)
                    ++q->found;
            },
            &query);
        if (op) {
            while (alive() && !done) pa_mainloop_iterate(loop, 1, nullptr);
            pa_operation_unref(op);
            if (done) count = query.found;
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return count;
}

}  // namespace velkaro::test
