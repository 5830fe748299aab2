// Short-message decoding, device names and the device-id mapping of the
// platform's MIDI system, without any audio.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "midi/ChannelMessage.h"
#include "midi/PlatformMidiSystem.h"
#include "midi/RtMidiClients.h"
#include "midi/RtMidiOutputs.h"

namespace velkaro {
namespace {

// Writes every call as text, e.g. "on 0 60 127".
class RecordingSynth final : public SynthControl {
public:
    std::vector<std::string> calls;
    void noteOn(int c, int k, int v) override { add("on", c, k, v); }
    void noteOff(int c, int k) override { add("off", c, k); }
    void keyPressure(int c, int k, int v) override { add("keypressure", c, k, v); }
    void controlChange(int c, int n, int v) override { add("cc", c, n, v); }
    void programChange(int c, int p) override { add("program", c, p); }
    void channelPressure(int c, int v) override { add("pressure", c, v); }
    void pitchBend(int c, int v) override { add("bend", c, v); }

private:
    void add(const char* what, int a, int b, int c = -1) {
        std::string s = std::string(what) + " " + std::to_string(a) + " " + std::to_string(b);
        if (c >= 0) s += " " + std::to_string(c);
        calls.push_back(s);
    }
};

struct WordCase {
    uint32_t word;
    const char* call;  // "" when the word is ignored
    size_t wireBytes;
};

// Names the case by its word, so the test's name is the same in every run.
void PrintTo(const WordCase& c, std::ostream* os) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(c.word));
    *os << text;
}

class WordDecoding : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordDecoding, WordBecomesOneSynthCall) {
    const WordCase c = GetParam();
    RecordingSynth synth;
    EXPECT_EQ(ApplyShortMessage(c.word, synth), std::string(c.call) != "");
    if (std::string(c.call).empty())
        EXPECT_TRUE(synth.calls.empty());
    else
        EXPECT_EQ(synth.calls, std::vector<std::string>{c.call});
}

TEST_P(WordDecoding, WireBytesAreTheWordsLowBytes) {
    const WordCase c = GetParam();
    unsigned char bytes[3] = {0, 0, 0};
    const size_t n = ShortMessageBytes(c.word, bytes);
    ASSERT_EQ(n, c.wireBytes);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(bytes[i], (c.word >> (8 * i)) & 0xFF) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Words, WordDecoding,
    ::testing::Values(WordCase{0x7F3C90, "on 0 60 127", 3},          // SendNote(60, 127)
                      WordCase{0x003C90, "off 0 60", 3},             // SendNote(60, 0)
                      WordCase{0x403C80, "off 0 60", 3},             // note-off status
                      WordCase{0x05C0, "program 0 5", 2},            // SendProgramChange(5)
                      WordCase{0x7F07B0, "cc 0 7 127", 3},           // SendController(7, 127)
                      WordCase{0x2A3B9F, "on 15 59 42", 3},          // channel 16
                      WordCase{0x6445A3, "keypressure 3 69 100", 3},
                      WordCase{0x55D1, "pressure 1 85", 2},
                      WordCase{0x7F4000E0, "bend 0 8192", 3},        // bits 24-31 are not read
                      WordCase{0x7F7FE0, "bend 0 16383", 3},
                      WordCase{0x7F00C0 | 0x0200, "program 0 2", 2},  // data2 of a program change is not read
                      WordCase{0x7F3C10, "", 0},                     // running status
                      WordCase{0x0000F8, "", 0},                     // system message
                      WordCase{0x7F8090, "", 0},                     // data1 over 127 (note 128)
                      WordCase{0x803C90, "", 0},                     // data2 over 127
                      WordCase{0x80C0, "", 0}));                     // program 128

// The characters of a caption (UTF-8 code points).
size_t CharacterCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

struct CaptionCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> captions;
};

TEST(PortCaptions, WithinThirtyOneCharactersShortenedInTheMiddleAndNeverAlike) {
    const std::string longClient = "A rather long JACK client name";  // 30 characters
    const CaptionCase cases[] = {
        {"none", {}, {}},
        {"short names stay", {"", "Short", std::string(31, 'a')}, {"", "Short", std::string(31, 'a')}},
        {"a long name keeps its start and its end",
         {"Midi Through:Midi Through Port-0 14:0"},
         {"Midi Throu\u2026 Through Port-0 14:0"}},
        {"characters, not bytes, are counted",
         {std::string(31, 'x'), std::string(20, 'x') + "\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416"},
         {std::string(31, 'x'), std::string(10, 'x') + "\u2026" + std::string(8, 'x') + "\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416"}},
        {"a name ends at a NUL byte", {std::string("Port\0hidden", 11)}, {"Port"}},
        {"ports of two clients that differ only after 31 characters",
         {longClient + "1:out", longClient + "2:out"},
         {"A rather l\u2026ACK client name1:out", "A rather l\u2026ACK client name2:out"}},
        {"names alike get a number",
         {"USB MIDI", "USB MIDI", "Other", "USB MIDI"},
         {"USB MIDI", "USB MIDI (2)", "Other", "USB MIDI (3)"}},
        {"long names that shorten alike get a number within the limit",
         {"Synth number 1 of the studio rack:MIDI out", "Synth number 2 of the studio rack:MIDI out"},
         {"Synth numb\u2026studio rack:MIDI out", "Synth nu\u2026udio rack:MIDI out (2)"}},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> captions = PortCaptions(c.names);
        EXPECT_EQ(captions, c.captions);
        for (const std::string& caption : captions) EXPECT_LE(CharacterCount(caption), 31u) << caption;
    }
}

// External ports that remember what was opened.
class FakePorts final : public ExternalPorts {
public:
    explicit FakePorts(std::vector<std::string> names) : names_(std::move(names)) {}
    const std::vector<std::string>& names() const override { return names_; }
    std::unique_ptr<MidiPort> open(size_t index) override {
        opened.push_back(index);
        if (index == failing) return nullptr;
        return std::make_unique<Port>();
    }
    std::vector<size_t> opened;
    size_t failing = static_cast<size_t>(-1);

private:
    struct Port final : MidiPort {
        void sendShort(uint32_t) override {}
    };
    std::vector<std::string> names_;
};

class DeviceIds : public ::testing::Test {
protected:
    DeviceIds() {
        auto fake = std::make_shared<FakePorts>(std::vector<std::string>{
            "Midi Through:Midi Through Port-0 14:0", "USB Keys"});
        ports_ = fake.get();
        // No synthesizer engine: the built-in device cannot open here.
        system_ = std::make_unique<PlatformMidiSystem>(
            [this] {
                ++enginesMade_;
                return std::shared_ptr<FluidSynthEngine>();
            },
            std::make_shared<PlatformMidiSystem::PortsReading>(
                [fake]() -> std::shared_ptr<ExternalPorts> { return fake; }));
    }
    FakePorts* ports_;
    int enginesMade_ = 0;
    std::unique_ptr<PlatformMidiSystem> system_;
};

TEST_F(DeviceIds, SynthesizerFirstThenExternalPorts) {
    EXPECT_EQ(system_->deviceCount(), 3);
    EXPECT_EQ(system_->productName(-1), std::optional<std::string>(kMapperProductName));
    EXPECT_EQ(system_->productName(0), std::optional<std::string>(kSynthProductName));
    EXPECT_EQ(system_->productName(1), std::optional<std::string>("Midi Throu\u2026 Through Port-0 14:0"));
    EXPECT_EQ(system_->productName(2), std::optional<std::string>("USB Keys"));
    EXPECT_EQ(system_->productName(3), std::nullopt);
    EXPECT_EQ(system_->productName(-2), std::nullopt);
    EXPECT_NE(std::string(kMapperProductName), kSynthProductName);
    EXPECT_LE(std::string(kMapperProductName).size(), 31u);
    EXPECT_LE(std::string(kSynthProductName).size(), 31u);
}

TEST_F(DeviceIds, DeviceKOpensExternalPortKMinusOne) {
    EXPECT_NE(system_->open(2), nullptr);
    EXPECT_NE(system_->open(1), nullptr);
    EXPECT_EQ(ports_->opened, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(enginesMade_, 0);
}

TEST_F(DeviceIds, UnknownIdsAndFailingPortsOpenNothing) {
    ports_->failing = 0;
    EXPECT_EQ(system_->open(1), nullptr);
    EXPECT_EQ(system_->open(3), nullptr);
    EXPECT_EQ(system_->open(-2), nullptr);
    EXPECT_EQ(ports_->opened, (std::vector<size_t>{0}));
}

TEST_F(DeviceIds, SynthesizerThatCannotStartOpensNothing) {
    EXPECT_EQ(system_->open(0), nullptr);
    EXPECT_EQ(system_->open(-1), nullptr);
    EXPECT_TRUE(ports_->opened.empty());
}

// The own port comes after the external ports of every reading; a reading
// replaces the ports, and device keys follow a port wherever its id goes.
TEST(DeviceIdsAcrossReadings, TheOwnPortComesLastAndKeysFollowThePorts) {
    struct Port final : MidiPort {
        std::vector<uint32_t> words;
        void sendShort(uint32_t word) override { words.push_back(word); }
    };
    auto own = std::make_shared<Port>();
    std::vector<std::vector<std::string>> readings = {{"Keys:in"}, {"Drums:in", "Keys:in"}};
    size_t reading = 0;
    const auto read = [&] { return std::shared_ptr<ExternalPorts>(std::make_shared<FakePorts>(readings.at(reading++))); };
    PlatformMidiSystem system([] { return std::shared_ptr<FluidSynthEngine>(); },
                              std::make_shared<PlatformMidiSystem::PortsReading>(read), false, read,
                              std::make_shared<PlatformMidiSystem::OwnPortMaking>(
                                  [own]() -> std::shared_ptr<MidiPort> { return own; }));

    EXPECT_EQ(system.deviceCount(), 3);
    EXPECT_EQ(system.productName(2), std::optional<std::string>(kOwnPortName));
    EXPECT_TRUE(system.isOwnPort(2));
    EXPECT_FALSE(system.isOwnPort(1));
    const std::string keysKey = system.deviceKey(1), ownKey = system.deviceKey(2);

    system.rescan();
    EXPECT_EQ(system.deviceCount(), 4);
    EXPECT_EQ(system.productName(1), std::optional<std::string>("Drums:in"));
    EXPECT_EQ(system.deviceKey(2), keysKey);
    EXPECT_EQ(system.deviceKey(3), ownKey);
    EXPECT_TRUE(system.isOwnPort(3));
    EXPECT_NE(system.deviceKey(1), keysKey);
    EXPECT_NE(system.deviceKey(0), system.deviceKey(-1));

    // Opening and closing the own port leaves it to the system.
    const long held = own.use_count();  // ours and the system's
    for (int i = 0; i < 2; ++i) {
        auto port = system.open(3);
        ASSERT_NE(port, nullptr);
        port->sendShort(0x7F3C90);
    }
    EXPECT_EQ(own->words, (std::vector<uint32_t>{0x7F3C90, 0x7F3C90}));
    EXPECT_EQ(own.use_count(), held);
}

TEST(OwnClientPorts, ThePortsOfTheProgramsMidiClientsAreKnownByName) {
    const std::pair<const char*, bool> rows[] = {
        {"Velkaro MIDI:Velkaro", true},                   // JACK, the own port
        {"Velkaro MIDI-01:Velkaro Input", true},          // JACK, a second client renamed
        {"Velkaro MIDI:Velkaro Output 129:0", true},      // ALSA
        {"Velkaro:left", false},                          // the synthesizer's audio
        {"velkaro-keys:in", false},
        {"Velkaro MIDI-:x", false},
        {"Velkaro MIDIfoo:x", false},
        {"USB Keys:Velkaro MIDI:x", false},
    };
    for (const auto& [name, own] : rows) EXPECT_EQ(IsOwnClientPort(name), own) << name;
}

}  // namespace
}  // namespace velkaro
