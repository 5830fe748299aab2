#pragma once
// Stand-ins for the outside world: a MIDI system that records every word,
// MIDI inputs played by hand, a clock moved by hand, a key source set by
// hand and an event pump that advances the clock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/RunSignal.h"
#include "midi/MidiInputs.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"
#include "midi/Wait.h"
#include "performance/KeyStateSource.h"
#include "performance/PollingLoop.h"

namespace velkaro::testing {

struct SentWord {
    int device;
    uint32_t word;
    bool operator==(const SentWord&) const = default;
};

class RecordingMidiSystem final : public MidiSystem {
public:
    // names[i] is device i's product name; nullopt makes its query fail.
    std::vector<std::optional<std::string>> names{std::string("Test Synth")};
    std::optional<std::string> mapperName = std::string("Test Mapper");
    std::set<int> failingOpens;  // ids whose open fails
    int ownPort = -2;            // the id of the program's own port (none: -2)
    std::vector<SentWord> sent;
    std::vector<std::string> log;  // "open N", "close N"
    int openPorts = 0;
    // Told each word as it is sent (after it is kept in `sent`), as a port
    // that carries it on somewhere would.
    std::function<void(uint32_t word)> onSend;

    // While true, the list of devices is still being read: devicesAtHand()
    // says so and each query of the list is counted in listQueries.
    bool listPending = false;
    int listQueries = 0;

    int deviceCount() override {
        listQueries += listPending;
        return static_cast<int>(names.size());
    }
    std::optional<std::string> productName(int id) override {
        if (id == kMapper) return mapperName;
        listQueries += listPending;
        if (id < 0 || id >= deviceCount()) return std::nullopt;
        return names[id];
    }
    std::unique_ptr<MidiPort> open(int id) override;
    bool isOwnPort(int id) override {
        listQueries += listPending;
        return id == ownPort;
    }
    bool devicesAtHand() override { return !listPending; }

    std::vector<uint32_t> words() const {
        std::vector<uint32_t> w;
        for (const auto& s : sent) w.push_back(s.word);
        return w;
    }
    void clear() { sent.clear(); log.clear(); }
};

// Input ports named by the test; what the test plays reaches the open one.
class FakeMidiInputs final : public MidiInputSystem {
public:
    std::vector<std::string> names;  // the ports listed now
    std::set<std::string> failingOpens;
    std::vector<std::string> log;  // "open NAME", "close NAME"
    std::string openPort;           // empty while none is open

    std::vector<std::string> PortNames() override { return names; }
    std::unique_ptr<MidiInputPort> Open(const std::string& name, Receiver receiver) override;

    // The open port receives a message (on the caller's thread). False
    // when no port is open.
    bool Play(std::vector<uint8_t> bytes) const;

private:
    Receiver receiver_;
    friend class FakeInputPort;
};

// A window and a melody that only keep the entries appended (and count
// focus moves, which some paths must not make).
class AppendingHost final : public LoopWindow, public OwnUi, public RecordedMelody {
public:
    std::vector<std::string> entries;
    int focusMoves = 0;
    bool EditorsFocused() override { return false; }
    bool NotesFocused() override { return false; }
    void FocusOctaveSlider() override { ++focusMoves; }
    void FocusNotes() override { ++focusMoves; }
    void RequestClose() override {}
    bool HasKeyboard() override { return false; }
    void AppendEntry(const std::string& entry) override { entries.push_back(entry); }
    void SelectLastEntry() override {}
    void MakeLastEntryCurrent() override {}
    void DeleteCurrent() override {}
};

class FakeClock final : public Clock {
public:
    int64_t now = 1'000'000'000;  // 1 s
    int64_t NowNs() override { return now; }
    void AdvanceMs(int64_t ms) { now += ms * 1'000'000; }
};

// Advances the clock to each deadline and runs a hook at every dispatch.
class FakePump final : public EventPump {
public:
    explicit FakePump(FakeClock& clock) : clock_(clock) {}
    std::function<void()> onDispatch;
    int dispatches = 0;
    void ProcessPending() override {
        ++dispatches;
        if (onDispatch) onDispatch();
    }
    void SleepUntil(int64_t deadlineNs) override {
        if (clock_.now < deadlineNs) clock_.now = deadlineNs;
    }

private:
    FakeClock& clock_;
};

class FakeKeySource final : public KeyStateSource {
public:
    std::set<int> down;     // keys held now
    std::set<int> latched;  // pressed since the previous query
    void Press(int vk) { down.insert(vk); latched.insert(vk); }
    void Release(int vk) { down.erase(vk); }
    void Tap(int vk) { latched.insert(vk); }  // pressed and released between passes
    bool Query(int vk) override {
        const bool r = down.count(vk) || latched.count(vk);
        latched.erase(vk);
        return r;
    }
    int settles = 0;
    void Settle() override {
        ++settles;
        latched.clear();
    }
};

// What sounds on a fake clock: the run signal, the clock, a pump that moves
// it to each deadline, and an output whose words the MIDI system records,
// waited on by one Waiter. Fixtures that play take it as a base.
struct FakeTimedOutput {
    RunSignal run;
    FakeClock clock;
    FakePump pump{clock};
    RecordingMidiSystem sys;
    MidiOutput out{sys};
    Waiter waiter{run, clock, pump, out};
};

}  // namespace velkaro::testing
