#include "midi/SynthAudio.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "midi/audio/BufferSteps.h"
#include "midi/audio/IdleRule.h"
#include "midi/audio/PulseLibrary.h"
#include "midi/audio/Realtime.h"
#include "midi/audio/Retirer.h"

namespace velkaro {

namespace {

// Once OpenPulseOutput has loaded it.
const PulseLibrary& Pulse() { return *LoadPulse(); }

constexpr size_t kFrameBytes = 2 * sizeof(float);
constexpr pa_usec_t kConnectTimeoutUs = 2 * PA_USEC_PER_SEC;
// Above every ordinary thread, below what audio servers and JACK take for
// themselves (RealtimeKit hands out at most 20 by default).
constexpr int kRealtimePriority = 10;

// PulseAudio output on a threaded main loop. The context stays connected;
// the playback stream exists only while something sounds. An idle stream is
// disconnected rather than corked: a corked stream still holds its latency
// request, which keeps the server's sink waking every few milliseconds.
// Callbacks run on the loop's thread with the loop lock held; wake(),
// pauseIfIdle() and mute() take the same lock, so the stream state is only
// touched under it.
//
// A note sounds after what is already queued in front of it, so the buffer
// is kept a few milliseconds small and refilled a FluidSynth block at a
// time, rendered in the write callback on the loop's thread, which runs at
// real-time priority where the system allows it. When it still runs empty
// the buffer grows for good (BufferSteps, the owner's, so a stream made
// after the server came back keeps the size).
class PulseOutput final : public AudioOutput {
public:
    PulseOutput(AudioSource& source, const AudioParams& params, BufferSteps& steps, Retirer& retirer)
        : source_(source), params_(params), retirer_(retirer), idle_(params.idleFrames), steps_(steps) {}

    ~PulseOutput() override {
        if (!loop_) return;
        Pulse().pa_threaded_mainloop_lock(loop_);
        cancelTimer();
        dropStream();
        if (context_) {
            Pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
            Pulse().pa_context_disconnect(context_);
            Pulse().pa_context_unref(context_);
        }
        Pulse().pa_threaded_mainloop_unlock(loop_);
        Pulse().pa_threaded_mainloop_stop(loop_);
        Pulse().pa_threaded_mainloop_free(loop_);
    }

    // Connects and checks that the server takes a playback stream.
    bool open() {
        loop_ = Pulse().pa_threaded_mainloop_new();
        if (!loop_ || Pulse().pa_threaded_mainloop_start(loop_) < 0) return false;
        Pulse().pa_threaded_mainloop_lock(loop_);
        const bool ok = connect() && askServerName() && probeStream();
        cancelTimer();
        Pulse().pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    void wake() override {
        Pulse().pa_threaded_mainloop_lock(loop_);
        idle_.reset();
        // A stream the server ended goes now.
        if (stream_ && !PA_STREAM_IS_GOOD(Pulse().pa_stream_get_state(stream_))) dropStream();
        if (!stream_ && !failed_.load() && !muted_) {
            wakeNs_.store(SteadyNowNs());
            resumes_.fetch_add(1);
            // The server asks for the first buffer as soon as the stream
            // exists; the note is already in the synthesizer by then.
            if (!startStream(PA_STREAM_NOFLAGS)) failed_.store(true);
        }
        Pulse().pa_threaded_mainloop_unlock(loop_);
    }

    void pauseIfIdle() override {
        Pulse().pa_threaded_mainloop_lock(loop_);
        if (stream_ && idle_.idle()) retireStream();
        Pulse().pa_threaded_mainloop_unlock(loop_);
    }

    void mute() override {
        Pulse().pa_threaded_mainloop_lock(loop_);
        muted_ = true;
        dropStream();
        Pulse().pa_threaded_mainloop_unlock(loop_);
    }

    bool failed() const override { return failed_.load(); }
    std::string name() const override { return "pulseaudio"; }
    std::string server() const override { return serverName_; }

    AudioOutputStats stats() const override {
        AudioOutputStats s;
        s.resumes = resumes_.load();
        s.underflows = underflows_.load();
        s.lastWakeNs = wakeNs_.load();
        s.lastRenderedNs = renderedNs_.load();
        s.lastAudibleNs = audibleNs_.load();
        s.paused = paused_.load();
        s.bufferFrames = bufferFrames_.load();
        s.bufferSteps = steps_.step();
        return s;
    }

private:
    bool connect() {
        pa_proplist* props = Pulse().pa_proplist_new();
        Pulse().pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Velkaro");
        Pulse().pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        context_ = Pulse().pa_context_new_with_proplist(Pulse().pa_threaded_mainloop_get_api(loop_), "Velkaro", props);
        Pulse().pa_proplist_free(props);
        if (!context_) return false;
        Pulse().pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
        if (Pulse().pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        timer_ = Pulse().pa_context_rttime_new(context_, Pulse().pa_rtclock_now() + kConnectTimeoutUs,
                                       &PulseOutput::onTimeout, this);
        for (;;) {
            const pa_context_state_t state = Pulse().pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state) || timedOut_) return false;
            Pulse().pa_threaded_mainloop_wait(loop_);
        }
        return true;
    }

    // The server's name, which tells PulseAudio from pipewire-pulse.
    bool askServerName() {
        bool answered = false;
        struct Ask {
            PulseOutput* out;
            bool* answered;
        } ask{this, &answered};
        pa_operation* op = Pulse().pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* a = static_cast<Ask*>(data);
                if (info && info->server_name) a->out->serverName_ = info->server_name;
                *a->answered = true;
                Pulse().pa_threaded_mainloop_signal(a->out->loop_, 0);
            },
            &ask);
        if (!op) return false;
        while (!answered && !timedOut_ && PA_CONTEXT_IS_GOOD(Pulse().pa_context_get_state(context_)))
            Pulse().pa_threaded_mainloop_wait(loop_);
        if (!answered) Pulse().pa_operation_cancel(op);
        Pulse().pa_operation_unref(op);
        return answered;
    }

    // A corked stream that is made and dropped again: the device can play.
    bool probeStream() {
        if (!startStream(PA_STREAM_START_CORKED)) return false;
        for (;;) {
            const pa_stream_state_t state = Pulse().pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state) || timedOut_) return false;
            Pulse().pa_threaded_mainloop_wait(loop_);
        }
        dropStream();
        failed_.store(false);
        return true;
    }

    bool startStream(pa_stream_flags_t extra) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(params_.sampleRate), 2};
        stream_ = Pulse().pa_stream_new(context_, "Velkaro", &format, nullptr);
        if (!stream_) return false;
        Pulse().pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
        Pulse().pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
        Pulse().pa_stream_set_started_callback(stream_, &PulseOutput::onStarted, this);
        Pulse().pa_stream_set_underflow_callback(stream_, &PulseOutput::onUnderflow, this);

        const pa_buffer_attr attr = bufferAttr();
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | extra);
        if (Pulse().pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            dropStream();
            return false;
        }
        streamStep_ = steps_.step();
        settlingFrames_ = 0;
        idle_.reset();
        paused_.store(false);
        return true;
    }

    // The buffer of the current step. With PA_STREAM_ADJUST_LATENCY tlength
    // is the whole way from our write to the sink's output, the sink's own
    // buffer included. A small minreq keeps the buffer near full, so it
    // holds through longer stalls for the same latency; the server starts
    // playing once it is full (prebuf).
    pa_buffer_attr bufferAttr() const {
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(steps_.frames() * kFrameBytes);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(params_.periodFrames * kFrameBytes);
        attr.fragsize = static_cast<uint32_t>(-1);
        return attr;
    }

    // The stream ran empty: one step larger than it had and than the server
    // granted, for this stream and every later one, unless it was still
    // refilling to the larger buffer. Loop lock held.
    void underflow(pa_stream* s) {
        underflows_.fetch_add(1);
        if (s != stream_ || !steps_.underrun(streamStep_, bufferFrames_.load())) return;
        announce_ = true;
        const pa_buffer_attr attr = bufferAttr();
        if (pa_operation* op = Pulse().pa_stream_set_buffer_attr(s, &attr, &PulseOutput::onBufferSet, this))
            Pulse().pa_operation_unref(op);
    }

    // Takes the stream out of use: no callback reaches us from it any more.
    // Loop lock held.
    pa_stream* detachStream() {
        pa_stream* stream = stream_;
        if (!stream) return nullptr;
        Pulse().pa_stream_set_state_callback(stream, nullptr, nullptr);
        Pulse().pa_stream_set_write_callback(stream, nullptr, nullptr);
        Pulse().pa_stream_set_started_callback(stream, nullptr, nullptr);
        Pulse().pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        stream_ = nullptr;
        paused_.store(true);
        return stream;
    }

    static void CloseStream(pa_stream* stream) {
        Pulse().pa_stream_disconnect(stream);
        Pulse().pa_stream_unref(stream);
    }

    void dropStream() {
        if (pa_stream* stream = detachStream()) CloseStream(stream);
    }

    // Lets the stream go at once but closes it on the retirer: this may run
    // inside one of the stream's own callbacks, which must not free it.
    void retireStream() {
        pa_stream* stream = detachStream();
        if (!stream) return;
        retirer_.run([loop = loop_, stream] {
            Pulse().pa_threaded_mainloop_lock(loop);
            CloseStream(stream);
            Pulse().pa_threaded_mainloop_unlock(loop);
        });
    }

    void cancelTimer() {
        if (timer_) {
            Pulse().pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
            timer_ = nullptr;
        }
    }

    // Renders nbytes into the stream and reports when it has been silent
    // long enough. Loop lock held; the audio thread's part, so it neither
    // allocates nor takes any other lock.
    void fill(size_t nbytes) {
        bool silenceComplete = false;
        while (nbytes >= kFrameBytes) {
            void* data = nullptr;
            size_t n = nbytes;
            if (Pulse().pa_stream_begin_write(stream_, &data, &n) < 0 || !data) return;
            n = std::min(n, nbytes);
            n -= n % kFrameBytes;
            if (n == 0) {
                Pulse().pa_stream_cancel_write(stream_);
                return;
            }
            const int frames = static_cast<int>(n / kFrameBytes);
            const bool sounding = source_.renderInterleaved(static_cast<float*>(data), frames);
            if (Pulse().pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            if (renderedNs_.load() < wakeNs_.load()) renderedNs_.store(SteadyNowNs());
            nbytes -= n;
            silenceComplete = idle_.feed(sounding, frames) || silenceComplete;
            // Once the larger buffer has been filled, its own underruns count.
            if (settlingFrames_ > 0 && (settlingFrames_ -= frames) <= 0) streamStep_ = steps_.step();
        }
        if (silenceComplete) source_.outputIdle();
    }

    static void onContextState(pa_context* c, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if (!PA_CONTEXT_IS_GOOD(Pulse().pa_context_get_state(c))) out->failed_.store(true);
        Pulse().pa_threaded_mainloop_signal(out->loop_, 0);
    }
    static void onStreamState(pa_stream* s, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        const pa_stream_state_t state = Pulse().pa_stream_get_state(s);
        if (state == PA_STREAM_READY) {
            // The server's answer comes on the loop's own thread: the first
            // one raises it before it ever renders.
            if (!out->priorityRaised_) {
                RaiseThisThreadToRealtime(kRealtimePriority);  // without the right to, it stays as it was
                out->priorityRaised_ = true;
            }
            if (const pa_buffer_attr* granted = Pulse().pa_stream_get_buffer_attr(s))
                out->bufferFrames_.store(static_cast<int>(granted->tlength / kFrameBytes));
        } else if (!PA_STREAM_IS_GOOD(state) && s == out->stream_ && !out->probing()) {
            // The server ended the stream (its sink went away, say): the
            // next note makes a new one.
            out->retireStream();
        }
        Pulse().pa_threaded_mainloop_signal(out->loop_, 0);
    }
    static void onWrite(pa_stream* s, size_t nbytes, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if (s == out->stream_ && !out->probing()) out->fill(nbytes);
    }
    static void onStarted(pa_stream*, void* self) {
        static_cast<PulseOutput*>(self)->audibleNs_.store(SteadyNowNs());
    }
    static void onUnderflow(pa_stream* s, void* self) { static_cast<PulseOutput*>(self)->underflow(s); }
    // The server took the larger buffer (or refused it; the next stream
    // asks again): it settles once filled.
    static void onBufferSet(pa_stream* s, int, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if (s != out->stream_) return;
        out->settlingFrames_ = out->steps_.frames();
        if (const pa_buffer_attr* granted = Pulse().pa_stream_get_buffer_attr(s))
            out->bufferFrames_.store(static_cast<int>(granted->tlength / kFrameBytes));
        if (out->announce_) {
            out->announce_ = false;
            // Printed from the audio thread, but at most once for each
            // step, and only once the sound has broken up anyway.
            std::fprintf(stderr,
                         "velkaro: the audio ran short (underrun); its buffer grows to %.1f ms for the rest of the "
                         "run (the server grants %.1f ms of it to the stream)\n",
                         1000.0 * out->steps_.frames() / out->params_.sampleRate,
                         1000.0 * out->bufferFrames_.load() / out->params_.sampleRate);
        }
    }
    static void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        out->timedOut_ = true;
        Pulse().pa_threaded_mainloop_signal(out->loop_, 0);
    }

    // While open() waits for the probe stream, which renders nothing.
    bool probing() const { return timer_ != nullptr; }

    AudioSource& source_;
    const AudioParams params_;
    Retirer& retirer_;
    pa_threaded_mainloop* loop_ = nullptr;
    bool priorityRaised_ = false;  // loop's thread
    pa_context* context_ = nullptr;
    pa_time_event* timer_ = nullptr;
    bool timedOut_ = false;
    // Guarded by the loop lock.
    pa_stream* stream_ = nullptr;
    bool muted_ = false;
    IdleRule idle_;
    BufferSteps& steps_;
    int streamStep_ = 0;      // the step of stream_'s underruns
    int settlingFrames_ = 0;  // to write before it is the current one
    bool announce_ = false;   // a growth to say once the server took it
    std::string serverName_;

    std::atomic<bool> failed_{true};
    std::atomic<bool> paused_{true};
    std::atomic<int> bufferFrames_{0};
    std::atomic<int64_t> wakeNs_{0};
    std::atomic<int64_t> renderedNs_{0};
    std::atomic<int64_t> audibleNs_{0};
    std::atomic<uint64_t> resumes_{0};
    std::atomic<uint64_t> underflows_{0};
};

}  // namespace

std::unique_ptr<AudioOutput> OpenPulseOutput(AudioSource& source, const AudioParams& params, BufferSteps& steps,
                                             Retirer& retirer) {
    if (!LoadPulse()) return nullptr;
    auto out = std::make_unique<PulseOutput>(source, params, steps, retirer);
    if (!out->open()) return nullptr;
    return out;
}

}  // namespace velkaro
