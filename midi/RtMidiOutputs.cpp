#include "midi/RtMidiOutputs.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "midi/ChannelMessage.h"
#include "midi/JackProbe.h"

namespace velkaro {

namespace {

constexpr const char* kClientName = "Velkaro";
constexpr const char* kPortName = "Velkaro Output";
constexpr size_t kMaxCaption = 31;  // characters

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// Creates an RtMidiOut for one API; nullptr when the API is unavailable.
std::unique_ptr<RtMidiOut> MakeOut(RtMidi::Api api) {
    try {
        auto out = std::make_unique<RtMidiOut>(api, kClientName);
        out->setErrorCallback(&IgnoreRtMidiError, nullptr);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

std::vector<std::string> PortNames(RtMidiOut& out) {
    std::vector<std::string> names;
    const unsigned count = out.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(out.getPortName(i));
    return names;
}

class RtMidiPort final : public MidiPort {
public:
    explicit RtMidiPort(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    ~RtMidiPort() override {
        try {
            out_->closePort();
        } catch (...) {
        }
    }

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
        auto out = MakeOut(api_);
        if (!out) return nullptr;
        try {
            // Port numbers shift when ports come and go; the name does not.
            const std::vector<std::string> current = PortNames(*out);
            for (unsigned i = 0; i < current.size(); ++i) {
                if (current[i] != names_[index]) continue;
                out->openPort(i, kPortName);
                if (!out->isPortOpen()) return nullptr;
                // A JACK connection takes effect at a later process cycle;
                // what is sent before then is lost.
                std::this_thread::sleep_for(settle_);
                return std::make_unique<RtMidiPort>(std::move(out));
            }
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
    // Without /dev/snd/seq RtMidi's ALSA client fails (and ALSA says so on
    // stderr), so don't try it there.
    if (access("/dev/snd/seq", R_OK | W_OK) == 0) {
        if (auto out = MakeOut(RtMidi::LINUX_ALSA)) {
            try {
                return std::make_unique<RtMidiPorts>(RtMidi::LINUX_ALSA, PortNames(*out));
            } catch (const RtMidiError&) {
            }
        }
    }
    // RtMidi's JACK client complains on stderr when no server runs, so ask
    // JACK quietly first.
    if (const std::optional<double> periodMs = JackServerPeriodMs()) {
        if (auto out = MakeOut(RtMidi::UNIX_JACK)) {
            try {
                // Some periods, more while other clients change the graph
                // too; capped, as the caller waits for it.
                const double settleMs = std::clamp(4 * *periodMs + 10, 20.0, 100.0);
                const auto settle = std::chrono::microseconds(static_cast<int64_t>(settleMs * 1000));
                return std::make_unique<RtMidiPorts>(RtMidi::UNIX_JACK, PortNames(*out), settle);
            } catch (const RtMidiError&) {
            }
        }
    }
    return std::make_unique<RtMidiPorts>(RtMidi::UNSPECIFIED, std::vector<std::string>{});
}

namespace {

// The UTF-8 characters of a name, each as its bytes.
std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> chars;
    for (unsigned char c : s) {
        if (chars.empty() || (c & 0xC0) != 0x80)
            chars.emplace_back(1, static_cast<char>(c));
        else
            chars.back() += static_cast<char>(c);
    }
    return chars;
}

// At most `limit` characters: the start, "…", and a longer end.
std::string Shortened(const std::string& name, size_t limit) {
    const std::vector<std::string> chars = Characters(name);
    if (chars.size() <= limit) return name;
    const size_t head = (limit - 1) / 3, tail = limit - 1 - head;
    std::string out;
    for (size_t i = 0; i < head; ++i) out += chars[i];
    out += "\u2026";
    for (size_t i = chars.size() - tail; i < chars.size(); ++i) out += chars[i];
    return out;
}

}  // namespace

std::vector<std::string> PortCaptions(const std::vector<std::string>& names) {
    std::vector<std::string> captions;
    for (const std::string& raw : names) {
        const std::string name = raw.substr(0, raw.find('\0'));
        std::string caption = Shortened(name, kMaxCaption);
        for (int k = 2; std::find(captions.begin(), captions.end(), caption) != captions.end(); ++k) {
            const std::string suffix = " (" + std::to_string(k) + ")";
            caption = Shortened(name, kMaxCaption - suffix.size()) + suffix;
        }
        captions.push_back(std::move(caption));
    }
    return captions;
}

}  // namespace velkaro
