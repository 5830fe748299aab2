// The machine's MIDI inputs through RtMidi: the ALSA sequencer when there is
// one, else a running JACK server.
#include <chrono>
#include <thread>

#include "midi/PlatformMidi.h"
#include "midi/RtMidiClients.h"

namespace velkaro {

namespace {

constexpr const char* kInputPortName = "Velkaro Input";

class RtMidiInputPort final : public MidiInputPort {
public:
    RtMidiInputPort(std::unique_ptr<RtMidiIn> in, std::string name, MidiInputSystem::Receiver receiver)
        : in_(std::move(in)), name_(std::move(name)), receiver_(std::move(receiver)) {
        in_->ignoreTypes(/*sysex=*/true, /*time=*/true, /*sense=*/true);
        in_->setCallback(&RtMidiInputPort::Arrived, this);
    }
    // Closing the port and then the client stops the thread that calls
    // Arrived.
    ~RtMidiInputPort() override { CloseRtMidiClient(std::move(in_)); }

    bool Connect(unsigned number) {
        try {
            in_->openPort(number, kInputPortName);
            return in_->isPortOpen();
        } catch (const RtMidiError&) {
            return false;
        }
    }

    bool StillThere() override {
        // Asked of the open client: no new client (which would change the
        // server's graph) each time. A server that has gone lists nothing.
        try {
            return PortNumber(*in_, name_).has_value();
        } catch (...) {
            return false;
        }
    }

private:
    // On RtMidi's thread (JACK's process thread, or the sequencer's reader).
    static void Arrived(double, std::vector<unsigned char>* message, void* self) {
        if (message && !message->empty())
            static_cast<RtMidiInputPort*>(self)->receiver_(message->data(), message->size());
    }

    std::unique_ptr<RtMidiIn> in_;
    const std::string name_;
    const MidiInputSystem::Receiver receiver_;
};

class RtMidiInputs final : public MidiInputSystem {
public:
    std::vector<std::string> PortNames() override {
        try {
            if (auto in = MakeSystemRtMidiClient<RtMidiIn>(nullptr, kRtMidiScanClientName))
                return ListedPorts(*in);
        } catch (const RtMidiError&) {
        }
        return {};
    }

    std::unique_ptr<MidiInputPort> Open(const std::string& name, Receiver receiver) override {
        if (IsOwnClientPort(name)) return nullptr;
        double jackPeriodMs = 0;
        try {
            auto in = MakeSystemRtMidiClient<RtMidiIn>(&jackPeriodMs);
            if (!in) return nullptr;
            const std::optional<unsigned> number = PortNumber(*in, name);
            if (!number) return nullptr;
            const bool jack = in->getCurrentApi() == RtMidi::UNIX_JACK;
            auto port = std::make_unique<RtMidiInputPort>(std::move(in), name, std::move(receiver));
            if (!port->Connect(*number)) return nullptr;
            // A JACK connection takes effect at a later process cycle; what
            // the player sends before then would be lost.
            if (jack) std::this_thread::sleep_for(JackSettleTime(jackPeriodMs));
            return port;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }
};

}  // namespace

std::unique_ptr<MidiInputSystem> CreatePlatformMidiInputs() { return std::make_unique<RtMidiInputs>(); }

}  // namespace velkaro
