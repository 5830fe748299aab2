// Windows: the system's own MIDI devices through WinMM. Output ids are
// WinMM's, the mapper is MIDI_MAPPER, and WinMM's product names already fit
// in 31 characters. Inputs are named by their product names, numbered where
// a name repeats (two keyboards of one make).
#include "midi/PlatformMidi.h"
#include "midi/ShortMessage.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velkaro {

namespace {

UINT DeviceId(int id) { return id == MidiSystem::kMapper ? MIDI_MAPPER : static_cast<UINT>(id); }

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

class WinMmPort final : public MidiPort {
public:
    explicit WinMmPort(HMIDIOUT handle) : handle_(handle) {}
    ~WinMmPort() override { midiOutClose(handle_); }
    // A message the device refuses is lost, as a short message on any
    // device may be; nothing waits for the device.
    void sendShort(uint32_t word) override { midiOutShortMsg(handle_, word); }

private:
    HMIDIOUT handle_;
};

class WinMmSystem final : public MidiSystem {
public:
    int deviceCount() override { return static_cast<int>(midiOutGetNumDevs()); }

    std::optional<std::string> productName(int id) override {
        if (id < kMapper) return std::nullopt;
        MIDIOUTCAPSW caps{};
        if (midiOutGetDevCapsW(DeviceId(id), &caps, sizeof caps) != MMSYSERR_NOERROR)
            return std::nullopt;
        caps.szPname[MAXPNAMELEN - 1] = L'\0';
        return Utf8(caps.szPname);
    }

    std::unique_ptr<MidiPort> open(int id) override {
        if (id < kMapper) return nullptr;
        HMIDIOUT handle = nullptr;
        if (midiOutOpen(&handle, DeviceId(id), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
            return nullptr;
        return std::make_unique<WinMmPort>(handle);
    }
};

// The input devices' names by device id, each one unique.
std::vector<std::string> InputNames() {
    std::vector<std::string> names;
    std::map<std::string, int> seen;
    const UINT count = midiInGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        MIDIINCAPSW caps{};
        std::string name;
        if (midiInGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR) {
            caps.szPname[MAXPNAMELEN - 1] = L'\0';
            name = Utf8(caps.szPname);
        }
        if (name.empty()) name = "MIDI " + std::to_string(id + 1);
        const int repeat = ++seen[name];
        names.push_back(repeat == 1 ? name : name + " #" + std::to_string(repeat));
    }
    return names;
}

class WinMmInputPort final : public MidiInputPort {
public:
    WinMmInputPort(std::string name, MidiInputSystem::Receiver receiver)
        : name_(std::move(name)), receiver_(std::move(receiver)) {}
    ~WinMmInputPort() override {
        if (!handle_) return;
        midiInStop(handle_);
        midiInReset(handle_);
        midiInClose(handle_);  // no call of Arrived after this
    }

    bool Open(UINT id) {
        if (midiInOpen(&handle_, id, reinterpret_cast<DWORD_PTR>(&WinMmInputPort::Arrived),
                       reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            handle_ = nullptr;
            return false;
        }
        return midiInStart(handle_) == MMSYSERR_NOERROR;
    }

    bool StillThere() override {
        const std::vector<std::string> names = InputNames();
        return std::find(names.begin(), names.end(), name_) != names.end();
    }

private:
    // On WinMM's own thread. System exclusive arrives as MIM_LONGDATA into
    // buffers never given, so it never reaches us.
    static void CALLBACK Arrived(HMIDIIN, UINT message, DWORD_PTR self, DWORD_PTR word, DWORD_PTR) {
        if (message != MIM_DATA) return;
        const uint8_t bytes[3] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16)};
        if (const size_t size = ChannelMessageLength(bytes[0]))
            reinterpret_cast<WinMmInputPort*>(self)->receiver_(bytes, size);
    }

    HMIDIIN handle_ = nullptr;
    const std::string name_;
    const MidiInputSystem::Receiver receiver_;
};

class WinMmInputs final : public MidiInputSystem {
public:
    std::vector<std::string> PortNames() override { return InputNames(); }

    std::unique_ptr<MidiInputPort> Open(const std::string& name, Receiver receiver) override {
        const std::vector<std::string> names = InputNames();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) return nullptr;
        auto port = std::make_unique<WinMmInputPort>(name, std::move(receiver));
        if (!port->Open(static_cast<UINT>(found - names.begin()))) return nullptr;
        return port;
    }
};

}  // namespace

std::unique_ptr<MidiSystem> CreatePlatformMidiSystem(std::shared_future<void>) { return std::make_unique<WinMmSystem>(); }

std::unique_ptr<MidiInputSystem> CreatePlatformMidiInputs() { return std::make_unique<WinMmInputs>(); }

}  // namespace velkaro

namespace velkaro {

// WinMM has no built-in synthesizer of ours to render with.
std::unique_ptr<MelodyRenderer> CreatePlatformMelodyRenderer() { return nullptr; }

}  // namespace velkaro
