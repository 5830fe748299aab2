// Windows: the system's own MIDI outputs through WinMM. Device ids are
// WinMM's, the mapper is MIDI_MAPPER, and WinMM's product names already fit
// in 31 characters.
#include "midi/PlatformMidi.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>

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

}  // namespace

std::unique_ptr<MidiSystem> CreatePlatformMidiSystem() { return std::make_unique<WinMmSystem>(); }

std::unique_ptr<MidiInputSystem> CreatePlatformMidiInputs() { return std::make_unique<NoMidiInputs>(); }

}  // namespace velkaro
