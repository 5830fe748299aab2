#pragma once
// A private PipeWire session (PipeWire, WirePlumber and pipewire-pulse with
// the null sink velkaro_null), for tests that need a PipeWire server they
// may also stop, crash and start again. It is scripts/pipewire-session.sh
// (found through VELKARO_SOURCE_DIR, the source tree's root), run in a
// folder of the fixture's own: the same folder serves every start, so a
// session started again after stop() or crash() takes over its sockets.
//
// Threads: one thread uses a server (start, stop, crash, running); clients
// may run anywhere. Failures: start() returns false when a tool is missing
// or the session does not come up within 45 s; log() then says why.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/synth/ChildProcess.h"
#include "tests/synth/PulseServer.h"

#ifndef VELKARO_SOURCE_DIR
#error "PipeWireServer.h needs VELKARO_SOURCE_DIR, the source tree's root, to find scripts/pipewire-session.sh"
#endif

namespace velkaro::testing {

class PipeWireServer {
public:
    static constexpr const char* kSink = "velkaro_null";
    static constexpr const char* kScript = VELKARO_SOURCE_DIR "/scripts/pipewire-session.sh";

    PipeWireServer() {
        char dir[] = "/tmp/velkaro-pipewire-test.XXXXXX";
        if (mkdtemp(dir)) dir_ = dir;
    }
    ~PipeWireServer() {
        stop();
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // pipewire-pulse's socket, as PULSE_SERVER takes it.
    std::string socket() const { return dir_ + "/pulse/native"; }
    std::string address() const { return "unix:" + socket(); }
    std::string monitor() const { return std::string(kSink) + ".monitor"; }
    // What a native client needs: the folder of the socket pipewire-0
    // (PIPEWIRE_RUNTIME_DIR) and the socket itself (PIPEWIRE_REMOTE; an
    // absolute remote, so libpipewire tries nothing else).
    std::string runtimeDir() const { return dir_ + "/runtime"; }
    std::string remote() const { return runtimeDir() + "/pipewire-0"; }

    // pipewire, wireplumber and pipewire-pulse of the running session.
    pid_t pipewirePid() const { return pipewire_; }
    pid_t wireplumberPid() const { return wireplumber_; }
    pid_t pipewirePulsePid() const { return pipewirePulse_; }

    // True while the session runs; it ends by itself when one of its
    // servers ends.
    bool running() const {
        ChildEnded(pid_);
        return pid_ > 0;
    }

    // Starts the session and waits until it is ready: the native socket
    // answers and pipewire-pulse has velkaro_null as its default sink.
    bool start() {
        if (dir_.empty() || running()) return running();
        const std::string ready = dir_ + "/ready";
        std::error_code ignored;
        std::filesystem::remove(ready, ignored);
        pid_ = StartQuietChild({"/bin/sh", "-c", "exec \"$0\" --ready-file \"$1\" \"$2\" 2>\"$3\"", kScript, ready,
                                dir_, dir_ + "/session.log"},
                               {PathVariable()});
        if (pid_ < 0) return false;
        for (int i = 0; i < 2250; ++i) {  // 45 s: the script gives up after 20 s a step
            if (readReady(ready)) return true;
            if (ChildEnded(pid_)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        return false;
    }

    // Ends the session: its script ends the three servers (TERM, then KILL)
    // and is reaped; whatever outlived it is ended here too.
    void stop() {
        EndChild(pid_, std::chrono::seconds(20));
        for (pid_t* server : {&pipewire_, &wireplumber_, &pipewirePulse_}) {
            if (*server <= 0) continue;
            for (int i = 0; i < 250 && ::kill(*server, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(*server, SIGKILL);
            *server = -1;
        }
    }

    // The servers die at once (SIGKILL), as in a crash; the session then
    // ends and start() may be called again.
    void crash() {
        for (pid_t server : {pipewire_, wireplumber_, pipewirePulse_})
            if (server > 0) ::kill(server, SIGKILL);
        stop();
    }

    // What the session's script said (why it did not start, or which
    // server ended).
    std::string log() const {
        std::ifstream in(dir_ + "/session.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Points this process's clients (libpulse and libpipewire) at the
    // session for its lifetime: PULSE_SERVER, PIPEWIRE_RUNTIME_DIR and
    // PIPEWIRE_REMOTE, restored afterwards.
    class ClientScope {
    public:
        explicit ClientScope(const PipeWireServer& server)
            : pulse_("PULSE_SERVER", server.address()),
              runtime_("PIPEWIRE_RUNTIME_DIR", server.runtimeDir()),
              remote_("PIPEWIRE_REMOTE", server.remote()) {}
        ClientScope(const ClientScope&) = delete;
        ClientScope& operator=(const ClientScope&) = delete;

    private:
        ScopedEnv pulse_, runtime_, remote_;
    };

private:
    // Reads the pids from the ready file once the script has written it.
    bool readReady(const std::string& path) {
        std::ifstream in(path);
        if (!in) return false;
        bool complete = false;
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            const std::string name = line.substr(0, eq);
            const pid_t value = eq == std::string::npos ? -1 : std::atoi(line.c_str() + eq + 1);
            if (name == "VELKARO_PIPEWIRE_PID") pipewire_ = value;
            if (name == "VELKARO_WIREPLUMBER_PID") wireplumber_ = value;
            if (name == "VELKARO_PIPEWIRE_PULSE_PID") pipewirePulse_ = value;
            if (line == "ready") complete = true;
        }
        return complete && pipewire_ > 0 && wireplumber_ > 0 && pipewirePulse_ > 0;
    }

    std::string dir_;
    mutable pid_t pid_ = -1;  // the session's script
    pid_t pipewire_ = -1, wireplumber_ = -1, pipewirePulse_ = -1;
};

}  // namespace velkaro::testing
