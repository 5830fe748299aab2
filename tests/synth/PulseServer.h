#pragma once
// A private PulseAudio daemon with a null sink, for tests that need an audio
// server they may also stop and start again.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/synth/ChildProcess.h"

namespace velkaro::testing {

class PulseServer {
public:
    static constexpr const char* kSink = "velkaro_test_null";

    PulseServer() {
        char dir[] = "/tmp/velkaro-synth-test.XXXXXX";
        if (mkdtemp(dir)) {
            dir_ = dir;
            std::filesystem::create_directories(dir_ + "/home");
            std::filesystem::create_directories(dir_ + "/runtime");
        }
    }
    ~PulseServer() {
        stop();
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    std::string socket() const { return dir_ + "/native"; }
    std::string address() const { return "unix:" + socket(); }
    std::string monitor() const { return std::string(kSink) + ".monitor"; }
    bool running() const { return pid_ > 0; }

    // Starts the daemon and waits until it accepts connections.
    bool start() {
        if (dir_.empty() || pid_ > 0) return pid_ > 0;
        std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--system=no",
                                         "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
                                         "--high-priority=no", "--log-target=stderr", "--log-level=error",
                                         "-L", std::string("module-null-sink sink_name=") + kSink,
                                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket()};
        std::vector<std::string> env = {"HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + dir_ + "/runtime",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_ + "/no-bus",
                                        PathVariable()};
        pid_ = StartQuietChild(std::move(args), std::move(env));
        if (pid_ < 0) return false;
        for (int i = 0; i < 500; ++i) {
            if (accepts()) return true;
            if (ChildEnded(pid_)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        return false;
    }

    // Ends the daemon (TERM, then KILL) and reaps it.
    void stop() { EndChild(pid_); }
    // As the tests of a crash ask it; PulseAudio's clients see no difference.
    void crash() { stop(); }

    // Points this process's clients at the daemon, and only there: no
    // PipeWire socket is in reach, so the synthesizer's default order falls
    // back to PulseAudio, as on a PulseAudio desktop.
    class ClientScope;

private:
    bool accepts() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket().c_str(), sizeof(addr.sun_path) - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        close(fd);
        return ok;
    }

    std::string dir_;
    pid_t pid_ = -1;
};

// Sets an environment variable for a scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class PulseServer::ClientScope {
public:
    explicit ClientScope(const PulseServer& server)
        : pulse_("PULSE_SERVER", server.address()), remote_("PIPEWIRE_REMOTE", "/nonexistent/pipewire-0") {}
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

private:
    ScopedEnv pulse_, remote_;
};

}  // namespace velkaro::testing
