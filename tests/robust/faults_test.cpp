// Devices that fail while a melody or a demo tune plays: the output port
// goes dead (drops what is sent) or fails on every send, and its device is
// gone from the system. The playback runs to its end, nothing escapes, no
// note is left sounding where it was heard, and the next device switch
// works.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/RunSignal.h"
#include "midi/DeviceMenu.h"
#include "midi/MidiOutput.h"
#include "midi/ShortMessage.h"
#include "midi/Wait.h"
#include "notes/DemoTunes.h"
#include "notes/NoteEntry.h"
#include "notes/Playback.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

enum class Fault { None, Dead, Throws };

// Two devices whose ports can fail while open; a failed device no longer
// opens.
class FaultyMidiSystem final : public MidiSystem {
public:
    std::map<int, Fault> faults;        // by device id
    std::vector<SentWord> heard;        // what reached a working port
    int openPorts = 0;

    int deviceCount() override { return 2; }
    std::optional<std::string> productName(int id) override {
        if (id == kMapper) return std::string("Mapper");
        return "Device " + std::to_string(id);
    }
    std::unique_ptr<MidiPort> open(int id) override {
        if (faults[id] != Fault::None) return nullptr;
        return std::make_unique<Port>(*this, id);
    }

private:
    class Port final : public MidiPort {
    public:
        Port(FaultyMidiSystem& sys, int id) : sys_(sys), id_(id) { ++sys_.openPorts; }
        ~Port() override { --sys_.openPorts; }
        void sendShort(uint32_t word) override {
            switch (sys_.faults[id_]) {
                case Fault::None:
                    sys_.heard.push_back({id_, word});
                    return;
                case Fault::Dead:
                    return;
                case Fault::Throws:
                    throw std::runtime_error("the device is gone");
            }
        }

    private:
        FaultyMidiSystem& sys_;
        int id_;
    };
};

struct Rig {
    RunSignal run;
    FakeClock clock;
    FakePump pump{clock};
    FaultyMidiSystem sys;
    MidiOutput out{sys};
    DeviceMenu menu{out};
    Waiter waiter{run, clock, pump, out};
    MelodyPlayer player{waiter};
    int32_t octave = 5;  // the key map's octave
    DemoTunePlayer demo{waiter, [this] { return octave; }};

    Rig() {
        menu.BuildAndOpenDefault();  // device 0, under the mapper's item
        menu.FillDeviceNames();
    }
    // Device `id` fails once the clock has run `afterMs` from now.
    void FailLater(int id, Fault fault, int64_t afterMs) {
        const int64_t at = clock.now + afterMs * 1'000'000;
        pump.onDispatch = [this, id, fault, at] {
            if (clock.now >= at) sys.faults[id] = fault;
        };
    }
};

// Notes left sounding per device, from what the devices heard.
std::set<std::pair<int, int>> Sounding(const std::vector<SentWord>& heard) {
    std::set<std::pair<int, int>> sounding;
    for (const SentWord& s : heard) {
        if ((s.word & 0xF0) != kNoteOn) continue;
        const std::pair<int, int> key{s.device, static_cast<int>((s.word >> 8) & 0x7F)};
        if ((s.word >> 16) & 0x7F)
            sounding.insert(key);
        else
            sounding.erase(key);
    }
    return sounding;
}

TEST(DeviceFaults, PlaybackRunsToItsEndAndTheNextSwitchWorks) {
    struct Case {
        const char* name;
        Fault fault;
        bool demo;
    } cases[] = {
        {"melody, port goes dead", Fault::Dead, false},
        {"melody, port fails on every send", Fault::Throws, false},
        {"demo tune, port goes dead", Fault::Dead, true},
        {"demo tune, port fails on every send", Fault::Throws, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int64_t t0 = rig.clock.now;
        rig.FailLater(0, c.fault, 600);
        int64_t lengthMs = 0;
        if (c.demo) {
            EXPECT_NO_THROW(rig.demo.PlayDemoTune1(115));
            for (const TuneStep& step : GetDemoTune(1).steps) lengthMs += step.length.Ms(115);
        } else {
            std::vector<std::string> entries;
            for (int k = 0; k < 8; ++k) entries.push_back(MakeNoteEntry(k % 3 ? 60 + k : -1, 250));
            EXPECT_NO_THROW(rig.player.PlayMelody(MelodyText(entries)));
            lengthMs = 8 * 250;
        }
        // To its end, in its own time.
        EXPECT_EQ(rig.clock.now - t0, lengthMs * 1'000'000);
        EXPECT_FALSE(rig.waiter.PlaybackBusy());
        EXPECT_FALSE(rig.sys.heard.empty());  // it was heard before the fault

        // Device 0 is gone; another one opens and plays.
        EXPECT_FALSE(rig.menu.Switch(1, 5));
        EXPECT_FALSE(rig.out.MidiOutReady);
        rig.sys.heard.clear();
        ASSERT_TRUE(rig.menu.Switch(2, 5));
        rig.out.SendNote(64, 127);
        rig.out.SendNote(64, 0);
        EXPECT_EQ(rig.sys.heard, (std::vector<SentWord>{{1, PackShortMessage(0, 5, kProgramChange)},
                                                         {1, PackShortMessage(127, 64, kNoteOn)},
                                                         {1, PackShortMessage(0, 64, kNoteOn)}}));
        EXPECT_EQ(rig.sys.openPorts, 1);
    }
}

// The output device failing in the middle of a note: closing it (a device
// switch, the end of the program) still goes through, and the new device
// does not inherit the old one's notes.
TEST(DeviceFaults, FailedPortIsClosedCleanly) {
    for (Fault fault : {Fault::Dead, Fault::Throws}) {
        Rig rig;
        rig.out.SendNote(60, 127);
        rig.sys.faults[0] = fault;
        rig.out.SendNote(62, 127);
        EXPECT_NO_THROW(rig.out.SendProgramChange(3));
        EXPECT_NO_THROW(rig.menu.Switch(2, 3));
        EXPECT_EQ(rig.sys.openPorts, 1);
        EXPECT_FALSE(rig.out.AnySounding());
        EXPECT_NO_THROW(rig.out.Close());
        EXPECT_EQ(rig.sys.openPorts, 0);
    }
}

// Entries so long that the time line passes what the clock can count: once
// the run signal stops they all run through at once, and the time line stops
// at the clock's end instead of overflowing.
TEST(ClearedRunning, EntriesLongerThanTheClockCountsRunThrough) {
    Rig rig;
    rig.player.SetFileTempo(10);
    std::vector<std::string> entries(400, "60(2147483647)");
    rig.pump.onDispatch = [&] { rig.run.Stop(); };
    rig.player.PlayMelody(MelodyText(entries));
    EXPECT_FALSE(rig.waiter.PlaybackBusy());
    EXPECT_TRUE(Sounding(rig.sys.heard).empty());
}

// While the instrument runs the same time line ends at the clock's end: the notes
// past it take no time, and time never runs backwards.
TEST(ClearedRunning, TimeLineStopsAtTheEndOfTheClock) {
    Rig rig;
    rig.player.SetFileTempo(10);
    std::vector<int64_t> times;
    rig.pump.onDispatch = [&] { times.push_back(rig.clock.now); };
    rig.player.PlayMelody(MelodyText(std::vector<std::string>(400, "60(2147483647)")));
    for (size_t i = 1; i < times.size(); ++i) ASSERT_GE(times[i], times[i - 1]);
    EXPECT_EQ(rig.clock.now, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(Sounding(rig.sys.heard).empty());
}

}  // namespace
}  // namespace velkaro
