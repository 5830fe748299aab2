#include "midi/RtMidiOutputs.h"

#include <chrono>
#include <optional>
#include <thread>

#include "midi/ChannelMessage.h"
#include "midi/JackProbe.h"
#include "midi/RtMidiClients.h"

namespace velkaro {

namespace {

constexpr const char* kPortName = "Velkaro Output";

class RtMidiPort final : public MidiPort {
public:
    explicit RtMidiPort(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    ~RtMidiPort() override { CloseRtMidiClient(std::move(out_)); }

    void sendShort(uint32_t word) override {
        unsigned char bytes[3];
        const size_t count = ShortMessageBytes(word, bytes);
        if (count == 0) return;
        try {
            out_->sendMessage(bytes, count);
        } catch (...) {
            // A port that went away swallows the message.
        }
    }

private:
    std::unique_ptr<RtMidiOut> out_;
};

class RtMidiPorts final : public ExternalPorts {
public:
    // `settle`: how long a new connection takes to carry messages.
    RtMidiPorts(RtMidi::Api api, std::vector<std::string> names,
                std::chrono::microseconds settle = std::chrono::microseconds(0))
        : api_(api), names_(std::move(names)), settle_(settle) {}

    const std::vector<std::string>& names() const override { return names_; }

    std::unique_ptr<MidiPort> open(size_t index) override {
        if (index >= names_.size()) return nullptr;
        // RtMidi's JACK client complains on stderr when the server is gone.
        if (api_ == RtMidi::UNIX_JACK && !JackServerPeriodMs()) return nullptr;
        auto out = MakeRtMidiClient<RtMidiOut>(api_);
        if (!out) return nullptr;
        try {
            const std::optional<unsigned> number = PortNumber(*out, names_[index]);
            if (!number) return nullptr;
            out->openPort(*number, kPortName);
            if (!out->isPortOpen()) return nullptr;
            // A JACK connection takes effect at a later process cycle;
            // what is sent before then is lost.
            std::this_thread::sleep_for(settle_);
            return std::make_unique<RtMidiPort>(std::move(out));
        } catch (const RtMidiError&) {
        }
        return nullptr;
    }

private:
    const RtMidi::Api api_;
    const std::vector<std::string> names_;
    const std::chrono::microseconds settle_;
};

}  // namespace

std::unique_ptr<ExternalPorts> EnumerateRtMidiPorts() {
    double jackPeriodMs = 0;
    if (auto out = MakeSystemRtMidiClient<RtMidiOut>(&jackPeriodMs, kRtMidiScanClientName)) {
        try {
            const RtMidi::Api api = out->getCurrentApi();
            const auto settle = api == RtMidi::UNIX_JACK ? JackSettleTime(jackPeriodMs)
                                                         : std::chrono::microseconds(0);
            return std::make_unique<RtMidiPorts>(api, ListedPorts(*out), settle);
        } catch (const RtMidiError&) {
        }
    }
    return std::make_unique<RtMidiPorts>(RtMidi::UNSPECIFIED, std::vector<std::string>{});
}

std::shared_ptr<MidiPort> CreateOwnOutputPort() {
    auto out = MakeSystemRtMidiClient<RtMidiOut>();
    if (!out) return nullptr;
    try {
        out->openVirtualPort(kOwnPortName);
        return std::make_shared<RtMidiPort>(std::move(out));
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

}  // namespace velkaro
