#pragma once
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

namespace velkaro {

// libpulse's functions as the synthesizer's PulseAudio stream uses them, by
// their own names.
#define VELKARO_PULSE_FUNCTIONS(X) \
    X(pa_context_connect) \
    X(pa_context_disconnect) \
    X(pa_context_get_server_info) \
    X(pa_context_get_state) \
    X(pa_context_new_with_proplist) \
    X(pa_context_rttime_new) \
    X(pa_context_set_state_callback) \
    X(pa_context_unref) \
    X(pa_operation_cancel) \
    X(pa_operation_unref) \
    X(pa_proplist_free) \
    X(pa_proplist_new) \
    X(pa_proplist_sets) \
    X(pa_rtclock_now) \
    X(pa_stream_begin_write) \
    X(pa_stream_cancel_write) \
    X(pa_stream_connect_playback) \
    X(pa_stream_disconnect) \
    X(pa_stream_get_buffer_attr) \
    X(pa_stream_get_state) \
    X(pa_stream_new) \
    X(pa_stream_set_buffer_attr) \
    X(pa_stream_set_started_callback) \
    X(pa_stream_set_state_callback) \
    X(pa_stream_set_underflow_callback) \
    X(pa_stream_set_write_callback) \
    X(pa_stream_unref) \
    X(pa_stream_write) \
    X(pa_threaded_mainloop_free) \
    X(pa_threaded_mainloop_get_api) \
    X(pa_threaded_mainloop_lock) \
    X(pa_threaded_mainloop_new) \
    X(pa_threaded_mainloop_signal) \
    X(pa_threaded_mainloop_start) \
    X(pa_threaded_mainloop_stop) \
    X(pa_threaded_mainloop_unlock) \
    X(pa_threaded_mainloop_wait)

// From libpulse loaded when the PulseAudio stream is first opened rather than
// with the program: it brings some twenty libraries of its own (libsndfile
// and its decoders, systemd's, gcrypt...), which would lengthen the MIDI
// module's loading beside the window by more than its whole rest, and a
// desktop where the native PipeWire stream plays never needs it.
struct PulseLibrary {
#define VELKARO_PULSE_FUNCTION(name) decltype(&::name) name;
    VELKARO_PULSE_FUNCTIONS(VELKARO_PULSE_FUNCTION)
#undef VELKARO_PULSE_FUNCTION
};

// Loads libpulse the first time (any thread; the others wait for that first
// load, later calls return at once without a lock). Null when the library
// or one of the functions is missing. Never unloaded; the functions may be
// called from any thread, the stream's real-time loop thread among them.
const PulseLibrary* LoadPulse();

}  // namespace velkaro
