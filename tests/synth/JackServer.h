#pragma once
// A private JACK server on the dummy backend (no sound hardware needed), a
// client with a MIDI input port that records what arrives, one with a MIDI
// output port that plays what it is given, and one that passes on what
// reaches its input at its output, as ALSA's "Midi Through" does.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/Wait.h"
#include "tests/synth/ChildProcess.h"

namespace velkaro::testing {

// Clients of this process reach the server through JACK_DEFAULT_SERVER,
// which the owner sets to name().
class JackServer {
public:
    JackServer() : name_("velkaro-test-" + std::to_string(getpid()) + "-" + std::to_string(++made_)) {}
    ~JackServer() { stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }

    bool start() {
        // -t: a client the busy machine has not run for a while is waited
        // for, up to 10 s, instead of the half second after which the server
        // refuses it (its opening fails, or it is thrown out).
        std::vector<std::string> args = {"jackd", "-n", name_, "--no-realtime", "-t", "10000",
                                         "-d", "dummy", "-r", "48000", "-p", "256"};
        std::vector<std::string> env = {"JACK_NO_AUDIO_RESERVATION=1", PathVariable()};
        if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
        pid_ = StartQuietChild(std::move(args), std::move(env));
        if (pid_ < 0) return false;
        // Wait for the server's socket before connecting: a client that
        // fails to connect leaves libjack unable to connect later on.
        const std::string socket =
            "/dev/shm/jack_" + name_ + "_" + std::to_string(getuid()) + "_0";
        for (int i = 0; i < 500 && access(socket.c_str(), F_OK) != 0; ++i) {
            if (ChildEnded(pid_)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        jack_status_t status{};
        if (jack_client_t* c = jack_client_open("velkaro-probe", JackServerName, &status, name_.c_str())) {
            jack_client_close(c);
            return true;
        }
        stop();
        return false;
    }

    // Ends the server (TERM, then KILL) and removes what it left in /dev/shm
    // for its clients.
    void stop() {
        if (pid_ <= 0) return;
        EndChild(pid_);
        const std::string mark = "_" + name_ + "_";
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("jack_sem.", 0) == 0 && file.find(mark) != std::string::npos)
                std::filesystem::remove(entry.path(), ignored);
        }
    }

private:
    static inline int made_ = 0;
    std::string name_;
    pid_t pid_ = -1;
};

// A JACK client with one MIDI port, whose process callback is the derived
// class's process(). The derived class calls start() once its own members
// are ready, and close() in its destructor (the callback must stop before
// they go).
template <class Derived>
class MidiClient {
public:
    MidiClient(const MidiClient&) = delete;
    MidiClient& operator=(const MidiClient&) = delete;

    bool ok() const { return client_ != nullptr; }
    std::string portName() const { return port_ ? jack_port_name(port_) : ""; }
    // The cycles the server reported as not finished in time so far (on a
    // starved machine, with clients not at real-time priority): what a
    // client played in such a cycle may not have reached the others.
    uint64_t xruns() const { return xruns_.load(); }

    // Waits until this client has run `count` more whole process cycles:
    // whatever connection anyone made before the call carries by then.
    bool waitCycles(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const uint64_t from = cycles_.load();
        return WaitUntil([&] { return !client_ || cycles_.load() >= from + count; }, timeout,
                         std::chrono::milliseconds(1)) &&
               client_;
    }

    void close() {
        if (!client_) return;
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
        port_ = nullptr;
    }

protected:
    MidiClient(const std::string& server, const std::string& name, const char* port, unsigned long flags) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackServerName, &status, server.c_str());
        if (!client_) return;
        port_ = jack_port_register(client_, port, JACK_DEFAULT_MIDI_TYPE, flags, 0);
        if (!port_) close();
    }
    ~MidiClient() { close(); }

    void start() {
        if (!client_) return;
        jack_set_process_callback(
            client_,
            [](jack_nframes_t frames, void* self) {
                auto* client = static_cast<Derived*>(self);
                const int result = client->process(frames);
                client->cycles_.fetch_add(1);
                return result;
            },
            static_cast<Derived*>(this));
        jack_set_xrun_callback(
            client_,
            [](void* self) {
                static_cast<Derived*>(self)->xruns_.fetch_add(1);
                return 0;
            },
            static_cast<Derived*>(this));
        if (jack_activate(client_) != 0) close();
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> xruns_{0};
};

// A JACK client "name" with one MIDI input port "in" that keeps every
// message it receives.
class MidiSink final : public MidiClient<MidiSink> {
public:
    MidiSink(const std::string& server, const std::string& name)
        : MidiClient(server, name, "in", JackPortIsInput) {
        start();
    }
    ~MidiSink() { close(); }

    // Connects another client's output port to "in", and returns once the
    // connection carries: the graph takes a new connection at a cycle's
    // start, so after two whole cycles of this client's a message sent
    // from now on arrives. (On a busy machine a cycle can come late; a
    // message sent right after jack_connect could be played into the cycle
    // before and be lost.)
    bool connectFrom(const std::string& source,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return client_ && jack_connect(client_, source.c_str(), jack_port_name(port_)) == 0 &&
               waitCycles(2, timeout);
    }

    // Returns once someone's connection to "in" carries: it is made, and
    // two whole cycles of this client's have run since (the graph takes a
    // connection in at a cycle's start). A port opened on "in" by the
    // program connects to it; what the program sends before the connection
    // carries is played into a cycle with no one listening.
    bool waitConnected(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return client_ &&
               WaitUntil([&] { return jack_port_connected(port_) > 0; }, timeout, std::chrono::milliseconds(1)) &&
               waitCycles(2, timeout);
    }

    // Waits until `count` messages have arrived; returns what arrived.
    std::vector<std::vector<unsigned char>> waitFor(size_t count,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        WaitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                return messages_.size() >= count;
            },
            timeout);
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    int process(jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(port_, frames);
        const jack_nframes_t events = jack_midi_get_event_count(buffer);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (jack_nframes_t i = 0; i < events; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) == 0)
                    messages_.emplace_back(event.buffer, event.buffer + event.size);
            }
        }
        return 0;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> messages_;
};

// A JACK client "name" with one MIDI output port "out" that plays the
// messages it is given at its next process cycles, as many in each cycle as
// the port's buffer holds, in order.
class MidiSource final : public MidiClient<MidiSource> {
public:
    MidiSource(const std::string& server, const std::string& name)
        : MidiClient(server, name, "out", JackPortIsOutput) {
        start();
    }
    ~MidiSource() { close(); }

    void play(const std::vector<std::vector<unsigned char>>& messages) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.insert(pending_.end(), messages.begin(), messages.end());
    }

    // Waits until everything given has been played.
    bool waitPlayed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return WaitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                return next_ == pending_.size();
            },
            timeout, std::chrono::milliseconds(2));
    }

    int process(jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(port_, frames);
        jack_midi_clear_buffer(buffer);
        // Never wait on the server's thread: a busy cycle plays next time.
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock) return 0;
        while (next_ < pending_.size()) {
            const auto& message = pending_[next_];
            if (jack_midi_event_write(buffer, 0, message.data(), message.size()) != 0) break;
            ++next_;
        }
        return 0;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> pending_;
    size_t next_ = 0;
};

// A JACK client "name" whose output port "out" gives, in the same process
// cycle, whatever reaches its input port "in"; it also joins other
// clients' ports, as a patchbay does.
class MidiThrough {
public:
    MidiThrough(const std::string& server, const std::string& name) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackServerName, &status, server.c_str());
        if (!client_) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(
            client_, [](jack_nframes_t frames, void* self) { return static_cast<MidiThrough*>(self)->process(frames); },
            this);
        if (!in_ || !out_ || jack_activate(client_) != 0) close();
    }
    ~MidiThrough() { close(); }
    MidiThrough(const MidiThrough&) = delete;
    MidiThrough& operator=(const MidiThrough&) = delete;

    bool ok() const { return client_ != nullptr; }

    // Joins the output port `from` to the input port `to` (full names).
    bool connect(const std::string& from, const std::string& to) {
        return client_ && jack_connect(client_, from.c_str(), to.c_str()) == 0;
    }
    void close() {
        if (!client_) return;
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }

private:
    int process(jack_nframes_t frames) {
        void* in = jack_port_get_buffer(in_, frames);
        void* out = jack_port_get_buffer(out_, frames);
        jack_midi_clear_buffer(out);
        const jack_nframes_t events = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < events; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) == 0)
                jack_midi_event_write(out, event.time, event.buffer, event.size);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
};

}  // namespace velkaro::testing
