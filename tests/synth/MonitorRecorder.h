#pragma once
// Records what a test server's null sink plays, and asks the server about
// its playback streams, through PulseAudio's protocol. A server here is any
// type with address() (PULSE_SERVER's form, "unix:...") and monitor() (the
// null sink's monitor source): PulseServer, PipeWireServer.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/MonitorTap.h"
#include "tests/support/Wait.h"
#include "tests/synth/PulseServer.h"
#include "tests/synth/Signal.h"

namespace velkaro::testing {

// Records what the server's null sink plays, through the tests' monitor
// tap with a short source latency (the simple API leaves the monitor at its
// default of seconds) and no playback stream of its own.
class MonitorRecorder {
public:
    template <typename Server>
    explicit MonitorRecorder(const Server& server) : MonitorRecorder(server.address(), server.monitor()) {}
    MonitorRecorder(const std::string& address, const std::string& monitor)
        : tap_([this](const float* data, int frames, int64_t) { add(data, frames); }) {
        MonitorTap::Options options;
        options.clientName = "velkaro-test";
        options.server = address;
        options.monitor = monitor;
        options.readFrames = 480;
        options.keepAlive = false;
        std::string why;
        ok_ = tap_.start(options, why);
    }
    bool ok() const { return ok_; }

    // Peak level of the next `seconds` of the sink's output; -1 on failure.
    double peakOver(double seconds) {
        if (!ok_) return -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            samples_.clear();
            wanted_ = static_cast<size_t>(seconds * kSinkRate) * 2;
        }
        const auto recorded = [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return samples_.size() >= wanted_;
        };
        if (!WaitUntil([&] { return recorded() || tap_.failed(); }) || !recorded()) return -1;
        std::lock_guard<std::mutex> lock(mutex_);
        return Peak(samples_);
    }

    // The left channel of the last `frames` frames peakOver() recorded.
    std::vector<float> left(size_t frames = 4800) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<float> mono;
        const size_t all = samples_.size() / 2;
        for (size_t i = all > frames ? all - frames : 0; i < all; ++i) mono.push_back(samples_[2 * i]);
        return mono;
    }

private:
    void add(const float* data, int frames) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (samples_.size() >= wanted_) return;
        const size_t n = static_cast<size_t>(frames) * 2;
        if (data)
            samples_.insert(samples_.end(), data, data + n);
        else
            samples_.insert(samples_.end(), n, 0.0f);  // a hole the server reported
    }

    mutable std::mutex mutex_;
    size_t wanted_ = 0;
    std::vector<float> samples_;
    bool ok_ = false;
    MonitorTap tap_;  // last: its thread ends before the rest goes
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

}  // namespace velkaro::testing
