// From a key press to its sound at the audio server, end to end: the time a
// player feels.
//
// On the session's X server and audio server (scripts/with-desktop.sh: Xvfb
// and the null sink velkaro_null of PulseAudio, or with
// VELKARO_DESKTOP_AUDIO=pipewire of PipeWire, read through pipewire-pulse)
// it starts a keyboard program (by
// default build/velkaro, beside this program), waits for its window and
// focuses it, then presses "Z" through XTest and times each press to the
// first audible block read back from the sink's monitor: a recording with a
// 2 ms block, stamped with the steady clock as each block arrives, on a
// thread of real-time priority where the system allows one. A silent
// playback stream of low latency, on a connection of its own, stays
// connected to the sink all along, so the sink renders in real time (an
// idle null sink renders up to 2 s ahead, and its monitor then delivers late
// and in bursts).
//
// Each press is held 100 ms and the next one waits until the sink has been
// quiet (below -60 dBFS) for 40 ms, so no tail of a note is taken for the
// next one's onset; a first, uncounted press loads the instrument's samples.
// Printed: p50/p90/p99/max over the presses, also on the sink's own time
// line (the onset's sample against the server's render clock, without the
// reader's delivery), the missed presses, the load average, and the audio
// underruns the program reported on standard error at its end ("velkaro:
// audio underruns: N", printed by Velkaro only when N > 0, so absent means
// none; another program's are not known) and the buffer it said it had.
// The last line is a summary for scripts (bench/key_to_sound_servers.sh):
//   key_to_sound: summary mode=presses server=pipewire stream=native ...
// words NAME=VALUE without spaces: the server (pulseaudio, pipewire), the
// program's stream as the server lists it (pulse: through the PulseAudio
// protocol, native: PipeWire's own, none: not seen), server_rt, load
// (quiet, stress), the counts, p50/p90/p99/max and sink_p50 in ms, the
// underruns, the buffer the program said (frames at the end, else the last
// size it grew to, else "start"), the load averages before and after, and
// tap: the seconds of audio the monitor delivered over the measurement's
// seconds (1.000 when the recording keeps up).
//
// --metronome SECONDS switches the program's metronome on (Ctrl+F8) instead
// and times its clicks at the sink against their beat grid (TimeClicks), at
// --tempo BPM (120).
//
// --melody SECONDS plays a tune instead of timing single presses: keys of
// the middle row and above it, an eighth note (150 ms) each, for SECONDS;
// --load runs `stress-ng --cpu 2` meanwhile (both modes), so both cores are
// busy at normal priority. The program's stderr lines are shown (its
// buffer's growth, if it had to grow).
//
// --server-realtime gives every thread of every audio server process
// (VELKARO_AUDIO_PIDS, else VELKARO_PULSE_PID, exported by
// scripts/with-desktop.sh, which starts them without) SCHED_FIFO, as a
// desktop's servers take it through RealtimeKit: PulseAudio at 5, its own
// default; PipeWire, WirePlumber and pipewire-pulse at 20, RealtimeKit's
// ceiling, where their data threads end up on Debian's desktops. So the
// figures are the program's rather than those of a server starved by
// whatever else runs.
//
// Usage: bench_key_to_sound [--presses N] [--melody SECONDS] [--metronome SECONDS] [--load]
//            [--server-realtime] [--command 'CMD ARGS'] [--window-name NAME]
//            [--end esc|term]
//   --command runs CMD through /bin/sh; --window-name is the exact title of
//   its window (default "Velkaro v1.6"); --end says how to end it (Esc, as a
//   user of Velkaro does, or SIGTERM for programs that ignore Esc).
// Exits 0 after printing the figures, 1 when the measurement failed; without
// an X display or PulseAudio server it says so and exits 0.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/MonitorTap.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;

using velkaro::testing::SteadyNs;
using velkaro::testing::WaitUntil;
constexpr double kRate = velkaro::testing::kSinkRate;
constexpr float kAudible = 1e-3f;  // -60 dBFS
constexpr float kLoud = 0.03f;     // -30 dBFS: a click's attack, well above any tail
constexpr int kReadFrames = 96;    // the reader's block: 2 ms

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// --- The server side ----------------------------------------------------------

// The sink's output as it arrives: each block's loudness and arrival.
class SinkRecording {
public:
    struct Block {
        int64_t firstFrame;
        int frames;
        int64_t arrivalNs;
        int firstAudible;  // frame within the block; -1 when quiet
        float peak;
        int firstLoud;  // frame within the block above kLoud; -1 when none
    };

    bool start(std::string& why) {
        velkaro::testing::MonitorTap::Options options;
        options.clientName = "velkaro-key-to-sound";
        options.readFrames = kReadFrames;
        options.realtime = true;
        return tap_.start(options, why);
    }

    bool realtime() const { return tap_.realtime(); }
    bool failed() const { return tap_.failed(); }
    std::string serverName() { return tap_.serverName(); }
    std::vector<velkaro::testing::MonitorTap::PlaybackStream> playbackStreams() { return tap_.playbackStreams(); }

    // The first audible block that arrived at or after `fromNs`.
    std::optional<Block> onsetAfter(int64_t fromNs) {
        const auto end = blocks_.begin() + static_cast<std::ptrdiff_t>(count_.load(std::memory_order_acquire));
        auto first = std::lower_bound(blocks_.begin(), end, fromNs,
                                      [](const Block& b, int64_t t) { return b.arrivalNs < t; });
        for (auto it = first; it != end; ++it)
            if (it->firstAudible >= 0) return *it;
        return std::nullopt;
    }

    // True when every block of the last `spanNs` is quiet (and they cover it).
    bool quietFor(int64_t spanNs) {
        int64_t frames = 0;
        const auto end = blocks_.begin() + static_cast<std::ptrdiff_t>(count_.load(std::memory_order_acquire));
        for (auto it = std::make_reverse_iterator(end); it != blocks_.rend(); ++it) {
            if (it->firstAudible >= 0) return false;
            frames += it->frames;
            if (static_cast<double>(frames) * 1e9 / kRate >= static_cast<double>(spanNs)) return true;
        }
        return false;
    }

    // Steady-clock time of the sink's frame 0: the earliest (arrival - frames
    // recorded by then) over the blocks that arrived in [fromNs, toNs); the
    // server's render clock as seen with the quickest delivery.
    std::optional<double> frameZeroNs(int64_t fromNs, int64_t toNs) {
        std::optional<double> best;
        const size_t count = count_.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i) {
            const Block& b = blocks_[i];
            if (b.arrivalNs < fromNs || b.arrivalNs >= toNs) continue;
            const double zero =
                static_cast<double>(b.arrivalNs) - static_cast<double>(b.firstFrame + b.frames) * 1e9 / kRate;
            if (!best || zero < *best) best = zero;
        }
        return best;
    }

    // The sink's frames at which a sound rose above kLoud after at least
    // `quietFrames` below it, over the blocks that arrived in [fromNs, toNs):
    // the onsets of clicks, on the server's own time line.
    // arrivalNs: where given, the steady-clock time each onset's frame
    // arrived (the block's arrival less the frames after it).
    std::vector<int64_t> loudOnsets(int64_t fromNs, int64_t toNs, int64_t quietFrames,
                                    std::vector<int64_t>* arrivalNs = nullptr) {
        std::vector<int64_t> onsets;
        int64_t lastLoud = INT64_MIN / 2;
        const size_t count = count_.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i) {
            const Block& b = blocks_[i];
            if (b.arrivalNs < fromNs || b.arrivalNs >= toNs || b.firstLoud < 0) continue;
            const int64_t at = b.firstFrame + b.firstLoud;
            if (at - lastLoud >= quietFrames) {
                onsets.push_back(at);
                if (arrivalNs)
                    arrivalNs->push_back(b.arrivalNs -
                                         static_cast<int64_t>(static_cast<double>(b.frames - b.firstLoud) * 1e9 / kRate));
            }
            lastLoud = b.firstFrame + b.frames;
        }
        return onsets;
    }

    // Seconds of audio (holes included) that arrived in [fromNs, toNs): as
    // long as the span when the recording keeps up.
    double deliveredSeconds(int64_t fromNs, int64_t toNs) {
        int64_t frames = 0;
        const size_t count = count_.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i)
            if (blocks_[i].arrivalNs >= fromNs && blocks_[i].arrivalNs < toNs) frames += blocks_[i].frames;
        return static_cast<double>(frames) / kRate;
    }

private:
    // On the tap's thread.
    void add(const float* data, int frames, int64_t arrivalNs) {
        Block block{nextFrame_, frames, arrivalNs, -1, 0.0f, -1};
        if (data)
            for (int i = 0; i < 2 * frames; ++i) {
                const float v = std::fabs(data[i]);
                block.peak = std::max(block.peak, v);
                if (v > kAudible && block.firstAudible < 0) block.firstAudible = i / 2;
                if (v > kLoud && block.firstLoud < 0) block.firstLoud = i / 2;
            }
        nextFrame_ += frames;
        const size_t n = count_.load(std::memory_order_relaxed);
        if (n < blocks_.size()) {
            blocks_[n] = block;
            count_.store(n + 1, std::memory_order_release);
        } else {
            tap_.setFailed();  // longer than any run
        }
    }

    int64_t nextFrame_ = 0;  // tap's thread only
    // Written by the tap's thread only, up to count_, and read below it by
    // the others: the reader never waits for a lock a thread of ordinary
    // priority might hold. Room for 20 minutes of 2 ms blocks.
    std::vector<Block> blocks_ = std::vector<Block>(600'000);
    std::atomic<size_t> count_{0};
    // Last: its thread stops before the blocks go.
    velkaro::testing::MonitorTap tap_{[this](const float* data, int frames, int64_t ns) { add(data, frames, ns); }};
};

// --- The program under test -----------------------------------------------------

class Program {
public:
    Program(std::string command, std::string windowName) : command_(std::move(command)), name_(std::move(windowName)) {}
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!log_.empty()) std::remove(log_.c_str());
    }

    bool start(std::string& why) {
        char path[] = "/tmp/velkaro-key-to-sound.XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return fail(why, "no temporary file");
        log_ = path;
        pid_ = fork();
        if (pid_ < 0) return fail(why, "fork failed");
        if (pid_ == 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            execl("/bin/sh", "sh", "-c", ("exec " + command_).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fd);
        return true;
    }

    // Ends the program: Esc as a user would, or SIGTERM; SIGTERM after 10 s
    // anyway. Its exit status, -1 when it had to be forced.
    int end(Display* display, bool byEsc) {
        if (pid_ <= 0) return -1;
        if (byEsc) {
            const KeyCode esc = XKeysymToKeycode(display, XK_Escape);
            XTestFakeKeyEvent(display, esc, True, CurrentTime);
            XTestFakeKeyEvent(display, esc, False, CurrentTime);
            XFlush(display);
        } else {
            kill(pid_, SIGTERM);
        }
        int status = 0;
        bool forced = false;
        for (int i = 0;; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) break;
            if (i == 100) {
                kill(pid_, SIGTERM);
                forced = true;
            }
            if (i == 200) kill(pid_, SIGKILL);
            std::this_thread::sleep_for(100ms);
        }
        pid_ = -1;
        if (forced || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    std::vector<std::string> output() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const std::string& windowName() const { return name_; }

private:
    static bool fail(std::string& why, const std::string& what) {
        why = what;
        return false;
    }

    std::string command_;
    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
};

// A viewable window titled exactly `name` anywhere under `w`.
Window FindWindow(Display* display, Window w, const std::string& name) {
    char* title = nullptr;
    if (XFetchName(display, w, &title) && title) {
        const bool match = name == title;
        XFree(title);
        XWindowAttributes attributes;
        if (match && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(display, children[i], name);
    if (children) XFree(children);
    return found;
}

// --- Figures ------------------------------------------------------------------

struct Figures {
    std::vector<double> ms;
    double at(double q) const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())) - 1))];
    }
    void print(const char* what) const {
        if (ms.empty()) {
            std::printf("  %-34s no presses heard\n", what);
            return;
        }
        std::printf("  %-34s n=%-4zu p50 %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what, ms.size(),
                    at(0.5), at(0.9), at(0.99), at(1.0));
    }
};

// The count Velkaro prints at its end; nothing when it printed none.
std::optional<long> UnderrunsIn(const std::vector<std::string>& lines) {
    static const std::string kTag = "audio underruns: ";
    for (const std::string& line : lines) {
        const size_t at = line.find(kTag);
        if (at != std::string::npos) return std::strtol(line.c_str() + at + kTag.size(), nullptr, 10);
    }
    return std::nullopt;
}

struct Options {
    int presses = 100;
    double melodySeconds = 0;
    double metronomeSeconds = 0;
    int tempo = 120;  // the metronome's: the file-tempo slider moved there first
    bool load = false;
    bool serverRealtime = false;
    std::string command;
    std::string windowName = "Velkaro v1.6";
    bool endByEsc = true;
};

std::string DefaultCommand() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
    dir.resize(dir.rfind('/'));
    return "'" + dir + "/velkaro'";
}

// Every thread of every audio server process at SCHED_FIFO: PulseAudio at
// 5, PipeWire's processes at 20. How many threads were raised, and whether
// every one of them was.
struct Raised {
    int threads = 0;
    bool all = false;
    std::string servers;  // "pipewire (2 at 20), ..."
};

Raised RaiseServers() {
    Raised raised;
    std::string pids;
    if (const char* all = std::getenv("VELKARO_AUDIO_PIDS")) pids = all;
    else if (const char* pulse = std::getenv("VELKARO_PULSE_PID")) pids = pulse;
    std::istringstream words(pids);
    bool all = true;
    for (std::string pid; words >> pid;) {
        std::string name;
        std::ifstream(std::string("/proc/") + pid + "/comm") >> name;
        sched_param param{};
        param.sched_priority = name == "pulseaudio" ? 5 : 20;
        int count = 0;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(std::string("/proc/") + pid + "/task", error)) {
            const bool ok = sched_setscheduler(std::atoi(task.path().filename().c_str()), SCHED_FIFO, &param) == 0;
            all = all && ok;
            count += ok ? 1 : 0;
        }
        all = all && !error && count > 0;
        raised.threads += count;
        raised.servers += (raised.servers.empty() ? "" : ", ") + (name.empty() ? pid : name) + " (" +
                          std::to_string(count) + " at " + std::to_string(param.sched_priority) + ")";
    }
    raised.all = all && raised.threads > 0;
    return raised;
}


void Key(Display* display, KeySym sym, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
    XFlush(display);
}

// 100 presses of "Z", each timed to its onset at the sink.
// The buffer Velkaro said it grew to last ("grows to 9.3 ms"), "" before it
// grew.
std::string BufferSaid(const std::vector<std::string>& lines) {
    static const std::string kTag = "grows to ";
    std::string said;
    for (const std::string& line : lines)
        if (const size_t at = line.find(kTag); at != std::string::npos) said = line.substr(at + kTag.size());
    return said.substr(0, said.find(' ', said.find(' ') + 1));
}

// What the presses gave.
struct Presses {
    Figures arrival, sink;
    int missed = 0, unsettled = 0;
    std::string stream = "none";  // the program's stream as the server lists it
};

// How the program's stream reached the server: the playback streams not of
// this process; "native" when pipewire-pulse lists one it does not carry
// (PipeWire's own streams have no client.api), else "pulse".
std::string ProgramStream(SinkRecording& tap, bool onPipeWire) {
    const std::string self = std::to_string(getpid());
    std::string kind = "none";
    for (const auto& stream : tap.playbackStreams()) {
        const auto& p = stream.properties;
        const auto pid = p.find("application.process.id");
        if (pid != p.end() && pid->second == self) continue;
        const auto api = p.find("client.api");
        if (onPipeWire && (api == p.end() || api->second != "pipewire-pulse")) return "native";
        kind = "pulse";
    }
    return kind;
}

Presses TimePresses(Display* display, SinkRecording& tap, const Program& program, int presses, bool onPipeWire) {
    Presses result;
    Figures& arrival = result.arrival;
    Figures& sink = result.sink;
    int& missed = result.missed;
    int& unsettled = result.unsettled;
    // The presses again, by the buffer the program had when they sounded.
    std::vector<std::pair<std::string, Figures>> bySize;
    for (int i = -1; i < presses; ++i) {
        // Quiet for 40 ms, so the onset found is this press's.
        if (!WaitUntil([&] { return tap.quietFor(40'000'000); }, 3s, 1ms)) ++unsettled;
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + 997 * (i + 1) % 5000));  // not in step with the sink
        const int64_t pressed = SteadyNs();
        Key(display, XK_z, true);
        std::optional<SinkRecording::Block> onset;
        WaitUntil([&] { return (onset = tap.onsetAfter(pressed)).has_value(); }, 1000ms, 1ms);
        if (i < 0) result.stream = ProgramStream(tap, onPipeWire);  // while the note sounds
        const int64_t heldUntil = pressed + 100'000'000;
        while (SteadyNs() < heldUntil) std::this_thread::sleep_for(1ms);
        Key(display, XK_z, false);
        if (i < 0) continue;  // warm-up: samples load, the stream opens
        if (!onset) {
            ++missed;
            continue;
        }
        arrival.ms.push_back(static_cast<double>(onset->arrivalNs - pressed) / 1e6);
        const std::string size = BufferSaid(program.output());
        if (bySize.empty() || bySize.back().first != size) bySize.push_back({size, {}});
        bySize.back().second.ms.push_back(arrival.ms.back());
        // The onset's own sample on the server's render clock.
        // Over a short span, so that cycles the recording lost before it
        // (see the delivery check below) shift the time line little.
        if (auto zero = tap.frameZeroNs(pressed - 300'000'000, SteadyNs())) {
            const double at = *zero + static_cast<double>(onset->firstFrame + onset->firstAudible) * 1e9 / kRate;
            sink.ms.push_back((at - static_cast<double>(pressed)) / 1e6);
        }
    }
    arrival.print("press to audible block read");
    if (bySize.size() > 1)
        for (const auto& [size, figures] : bySize)
            figures.print(("  with the buffer " + (size.empty() ? std::string("it started with") : size)).c_str());
    sink.print("press to onset at the sink");
    std::printf("  missed presses: %d (no sound within 1 s); started before the sink was quiet: %d\n", missed,
                unsettled);
    std::printf("  the program's stream: %s\n", result.stream == "native"  ? "PipeWire's own (native)"
                                                 : result.stream == "pulse" ? "through the PulseAudio protocol"
                                                                            : "not seen on the server");
    return result;
}

// The buffer the program said it had: "N frames" at its end, else the last
// size it grew to ("9.3 ms"), else "" (what it started with).
std::string BufferAtEnd(const std::vector<std::string>& lines) {
    static const std::string kTag = "(buffer ";
    for (const std::string& line : lines)
        if (const size_t at = line.find(kTag); at != std::string::npos && line.find("underruns") != std::string::npos)
            return line.substr(at + kTag.size(), line.find(" frames", at) - at - kTag.size()) + " frames";
    return BufferSaid(lines);
}

// A word without spaces for the summary line.
std::string Word(std::string text) {
    if (text.empty()) return "-";
    for (char& c : text)
        if (c == ' ') c = '_';
    return text;
}

// A tune on the keys for `seconds`: eighth notes of 150 ms, each released
// as the next goes down.
void PlayMelody(Display* display, double seconds) {
    const KeySym tune[] = {XK_z, XK_x, XK_c, XK_v, XK_b, XK_n, XK_m, XK_comma, XK_m, XK_n, XK_b, XK_v,
                           XK_c, XK_x, XK_z, XK_c, XK_b, XK_comma, XK_b, XK_c, XK_q, XK_e, XK_t, XK_y};
    const int64_t start = SteadyNs();
    const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
    KeySym held = 0;
    for (int64_t i = 0;; ++i) {
        const int64_t at = start + i * 150'000'000;
        if (at >= end) break;
        while (SteadyNs() < at) std::this_thread::sleep_for(1ms);
        const KeySym next = tune[i % (sizeof(tune) / sizeof(tune[0]))];
        Key(display, next, true);
        if (held) Key(display, held, false);
        held = next;
    }
    if (held) Key(display, held, false);
}

// The program's metronome (Ctrl+F8) at `tempo`, heard for `seconds`: the
// file-tempo slider is moved there first as a user would with the keys (a
// note key gives the octave slider the focus, Shift+Tab goes back to the
// tempo slider, the arrows move it a step each). each click's onset on the sink's own clock against the beat
// grid through the first one. Printed: the intervals, the onsets' distance
// from the grid (p50/p99/max), and the drift (least-squares slope of that
// distance, in microseconds per minute).
// Figures of onsets (ns) against a beat grid through the first: intervals,
// the onsets' distance from the grid (less its mean) and the drift.
void PrintGrid(const char* clock, const std::vector<double>& onsetNs, double beatMs) {
    std::vector<double> interval, offGrid, atMin;
    for (size_t i = 0; i + 1 < onsetNs.size(); ++i) interval.push_back((onsetNs[i + 1] - onsetNs[i]) / 1e6);
    for (double at : onsetNs) {
        const double ms = (at - onsetNs[0]) / 1e6;
        offGrid.push_back(ms - std::round(ms / beatMs) * beatMs);
        atMin.push_back(ms / 60000.0);
    }
    double mx = 0, my = 0, sxy = 0, sxx = 0;
    for (size_t i = 0; i < offGrid.size(); ++i) mx += atMin[i], my += offGrid[i];
    mx /= static_cast<double>(offGrid.size());
    my /= static_cast<double>(offGrid.size());
    for (size_t i = 0; i < offGrid.size(); ++i) {
        sxy += (atMin[i] - mx) * (offGrid[i] - my);
        sxx += (atMin[i] - mx) * (atMin[i] - mx);
    }
    size_t within = 0;
    for (double d : interval) within += std::fabs(d - beatMs) <= 1.0;
    std::vector<double> absOff;
    for (double d : offGrid) absOff.push_back(std::fabs(d - my));
    std::printf("  %s:\n", clock);
    Figures{interval}.print("  interval between clicks");
    std::printf("    intervals within 1 ms of the beat: %zu of %zu\n", within, interval.size());
    Figures{absOff}.print("  onset's distance from the grid");
    std::printf("    drift: %.1f us per minute; first to last %.2f ms for %zu beats of %.1f ms\n",
                sxx > 0 ? 1000.0 * sxy / sxx : 0.0, (onsetNs.back() - onsetNs.front()) / 1e6,
                onsetNs.size() - 1, beatMs);
}

// The program's metronome (Ctrl+F8) at `tempo`, heard for `seconds`: the
// file-tempo slider is moved there first as a user would with the keys (a
// note key gives the octave slider the focus, Shift+Tab goes back to the
// tempo slider, the arrows move it a step each). each click's onset against the beat grid through the first
// counted one, on the sink's own clock (its frames) and at the reader's
// (the steady-clock arrival of the onset's frame). The first click is not
// counted: it wakes the program's audio stream, whose buffer then fills.
bool TimeClicks(Display* display, SinkRecording& tap, double seconds, int tempo) {
    const double kBeatMs = 60000.0 / tempo;
    Key(display, XK_z, true);
    std::this_thread::sleep_for(100ms);
    Key(display, XK_z, false);
    std::this_thread::sleep_for(700ms);  // its tail dies away
    Key(display, XK_Shift_L, true);
    Key(display, XK_Tab, true);
    Key(display, XK_Tab, false);
    Key(display, XK_Shift_L, false);
    for (int step = tempo; step != 120; step += step < 120 ? 1 : -1) {
        Key(display, tempo < 120 ? XK_Left : XK_Right, true);
        Key(display, tempo < 120 ? XK_Left : XK_Right, false);
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(300ms);
    auto metronome = [&] {
        Key(display, XK_Control_L, true);
        Key(display, XK_F8, true);
        Key(display, XK_F8, false);
        Key(display, XK_Control_L, false);
    };
    const int64_t from = SteadyNs();
    metronome();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
    metronome();
    std::this_thread::sleep_for(300ms);
    std::vector<int64_t> arrived;
    const std::vector<int64_t> onsets =
        tap.loudOnsets(from, SteadyNs(), static_cast<int64_t>(0.2 * kRate), &arrived);
    std::printf("  metronome for %.0f s at tempo %d (beat %.3f ms): %zu clicks heard\n", seconds, tempo, kBeatMs,
                onsets.size());
    if (onsets.size() < 4) return false;
    std::vector<double> sinkNs, readerNs;
    for (size_t i = 1; i < onsets.size(); ++i) {
        sinkNs.push_back(static_cast<double>(onsets[i]) * 1e9 / kRate);
        readerNs.push_back(static_cast<double>(arrived[i]));
    }
    PrintGrid("on the sink's clock", sinkNs, kBeatMs);
    PrintGrid("at the reader's clock", readerNs, kBeatMs);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--presses" && more) options.presses = std::max(1, std::atoi(argv[++i]));
        else if (a == "--melody" && more) options.melodySeconds = std::atof(argv[++i]);
        else if (a == "--metronome" && more) options.metronomeSeconds = std::atof(argv[++i]);
        else if (a == "--tempo" && more) options.tempo = std::clamp(std::atoi(argv[++i]), 10, 500);
        else if (a == "--load") options.load = true;
        else if (a == "--server-realtime") options.serverRealtime = true;
        else if (a == "--command" && more) options.command = argv[++i];
        else if (a == "--window-name" && more) options.windowName = argv[++i];
        else if (a == "--end" && more) options.endByEsc = std::strcmp(argv[++i], "term") != 0;
        else {
            std::fprintf(stderr,
                         "usage: %s [--presses N] [--melody SECONDS] [--metronome SECONDS [--tempo BPM]] "
                         "[--load] [--server-realtime] [--command 'CMD ARGS'] [--window-name NAME] [--end esc|term]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.command.empty()) options.command = DefaultCommand();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("key_to_sound: no X display; skipped (run it under scripts/with-desktop.sh)\n");
        return 0;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::printf("key_to_sound: the X server has no XTest; skipped\n");
        return 0;
    }
    SinkRecording tap;
    std::string why;
    if (!tap.start(why)) {
        std::printf("key_to_sound: %s; skipped\n", why.c_str());
        return 0;
    }

    std::printf("key_to_sound: %s, window \"%s\"\n", options.command.c_str(), options.windowName.c_str());
    const std::string loadBefore = LoadAverage();
    std::printf("  load average before: %s; reader at real-time priority: %s\n", loadBefore.c_str(),
                tap.realtime() ? "yes" : "no");
    const std::string serverName = tap.serverName();
    const bool onPipeWire = serverName.find("PipeWire") != std::string::npos;
    std::printf("  audio server: %s\n", serverName.c_str());
    Raised raised;
    if (options.serverRealtime) {
        raised = RaiseServers();
        std::printf("  audio server at real-time priority: %s%s%s\n",
                    raised.all ? "yes: " : "no (not allowed, or no VELKARO_AUDIO_PIDS)",
                    raised.threads > 0 && !raised.all ? "; raised " : "", raised.servers.c_str());
    }
    Program program(options.command, options.windowName);
    if (!program.start(why)) {
        std::printf("key_to_sound: %s\n", why.c_str());
        return 1;
    }
    Window window = 0;
    WaitUntil(
        [&] {
            window = FindWindow(display, DefaultRootWindow(display), options.windowName);
            return window != 0 || !program.running();
        },
        60s);
    if (!window) {
        std::printf("key_to_sound: no window \"%s\" appeared\n", options.windowName.c_str());
        for (const std::string& line : program.output()) std::printf("  output: %s\n", line.c_str());
        return 1;
    }
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(500ms);

    pid_t stress = -1;
    if (options.load) {
        stress = fork();
        if (stress == 0) {
            setpgid(0, 0);
            execlp("stress-ng", "stress-ng", "--cpu", "2", "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(1s);
        if (stress < 0 || waitpid(stress, nullptr, WNOHANG) != 0) {
            std::printf("key_to_sound: stress-ng does not run (scripts/install-deps.sh --test installs it)\n");
            stress = -1;
        } else {
            std::printf("  load: stress-ng --cpu 2 running (normal priority)\n");
        }
    }

    bool ok = true;
    Presses presses;
    const int64_t measureFrom = SteadyNs();
    if (options.metronomeSeconds > 0) {
        ok = TimeClicks(display, tap, options.metronomeSeconds, options.tempo);
    } else if (options.melodySeconds > 0) {
        // One note first, so the stream is open and the samples loaded.
        Key(display, XK_z, true);
        std::this_thread::sleep_for(300ms);
        presses.stream = ProgramStream(tap, onPipeWire);
        Key(display, XK_z, false);
        std::this_thread::sleep_for(700ms);
        PlayMelody(display, options.melodySeconds);
        std::printf("  played a melody of %.0f s: eighth notes of 150 ms\n", options.melodySeconds);
        std::this_thread::sleep_for(500ms);
    } else {
        presses = TimePresses(display, tap, program, options.presses, onPipeWire);
        ok = presses.missed == 0 && !presses.arrival.ms.empty();
    }
    const int64_t measureTo = SteadyNs();
    // The recording keeps up when it delivered as much audio as time went
    // by (a stalled monitor makes presses look missed or late).
    const double spanS = static_cast<double>(measureTo - measureFrom) / 1e9;
    const double deliveredS = tap.deliveredSeconds(measureFrom, measureTo);
    std::printf("  the sink's monitor delivered %.2f s of audio in %.2f s\n", deliveredS, spanS);
    // PipeWire's graph drops a client's cycle when it answers late, and on a
    // busy machine that costs any recording a few per cent (pw-record's too);
    // the times on the sink's clock, counted in samples, then run early. A
    // recording stalled for good (as a monitor on the connection that also
    // plays was on pipewire-pulse) misses presses.
    if (deliveredS < 0.8 * spanS) {
        std::printf("key_to_sound: the recording stalled; the figures above do not hold\n");
        ok = false;
    } else if (deliveredS < 0.98 * spanS) {
        std::printf("  (%.0f %% of the sink's audio never reached the recording: the times on the sink's clock "
                    "do not hold, those at the reader do)\n",
                    100 * (1 - deliveredS / spanS));
    }
    if (stress > 0) {
        kill(-stress, SIGTERM);
        waitpid(stress, nullptr, 0);
    }
    const std::string loadAfter = LoadAverage();
    std::printf("  load average after: %s\n", loadAfter.c_str());

    const int rc = program.end(display, options.endByEsc);
    const std::vector<std::string> lines = program.output();
    for (const std::string& line : lines)
        if (line.rfind("velkaro:", 0) == 0) std::printf("  program: %s\n", line.c_str());
    const std::optional<long> underruns = UnderrunsIn(lines);
    const bool velkaro = options.windowName.rfind("Velkaro", 0) == 0;
    if (velkaro)
        std::printf("  underruns: %ld\n", underruns.value_or(0));
    else
        std::printf("  underruns: not known for this program\n");
    const std::string buffer = velkaro ? BufferAtEnd(lines) : "";
    auto ms = [&](const Figures& f, double q) {
        char text[32] = "-";
        if (!f.ms.empty()) std::snprintf(text, sizeof(text), "%.2f", f.at(q));
        return std::string(text);
    };
    std::printf(
        "key_to_sound: summary mode=%s server=%s stream=%s server_rt=%s load=%s presses=%d heard=%zu missed=%d "
        "p50=%s p90=%s p99=%s max=%s sink_p50=%s underruns=%s buffer=%s load_before=%s load_after=%s tap=%.3f\n",
        options.metronomeSeconds > 0 ? "metronome" : options.melodySeconds > 0 ? "melody" : "presses", onPipeWire ? "pipewire" : "pulseaudio",
        presses.stream.c_str(), !options.serverRealtime ? "no" : raised.all ? "yes" : "failed",
        options.load ? (stress > 0 ? "stress" : "failed") : "quiet",
        options.melodySeconds > 0 || options.metronomeSeconds > 0 ? 0 : options.presses, presses.arrival.ms.size(), presses.missed,
        ms(presses.arrival, 0.5).c_str(), ms(presses.arrival, 0.9).c_str(), ms(presses.arrival, 0.99).c_str(),
        ms(presses.arrival, 1.0).c_str(), ms(presses.sink, 0.5).c_str(),
        velkaro ? std::to_string(underruns.value_or(0)).c_str() : "unknown",
        Word(velkaro && buffer.empty() ? "start" : buffer).c_str(),
        Word(loadBefore.substr(0, loadBefore.find(' '))).c_str(), Word(loadAfter.substr(0, loadAfter.find(' '))).c_str(),
        spanS > 0 ? deliveredS / spanS : 0.0);
    if (rc != 0 && options.endByEsc) {
        std::printf("key_to_sound: the program ended with %d\n", rc);
        ok = false;
    }
    if (tap.failed()) {
        std::printf("key_to_sound: the silent stream of the sink failed\n");
        ok = false;
    }
    XCloseDisplay(display);
    return ok ? 0 : 1;
}
