#include "midi/RtMidiClients.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

#include "midi/JackProbe.h"

namespace velkaro {

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

void KeepClientOfGoneServer(RtMidi* client) {
    // Reachable to the end, so that a leak checker does not count them;
    // there are as many as servers that went away under an open port.
    static std::mutex mutex;
    static auto* kept = new std::vector<RtMidi*>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(client);
}

bool HaveAlsaSequencer() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

template <class Client>
std::unique_ptr<Client> MakeSystemRtMidiClient(double* jackPeriodMs, const char* name) {
    if (HaveAlsaSequencer())
        if (auto client = MakeRtMidiClient<Client>(RtMidi::LINUX_ALSA, name)) return client;
    const std::optional<double> periodMs = JackServerPeriodMs();
    if (!periodMs) return nullptr;
    if (jackPeriodMs) *jackPeriodMs = *periodMs;
    return MakeRtMidiClient<Client>(RtMidi::UNIX_JACK, name);
}

template std::unique_ptr<RtMidiIn> MakeSystemRtMidiClient<RtMidiIn>(double*, const char*);
template std::unique_ptr<RtMidiOut> MakeSystemRtMidiClient<RtMidiOut>(double*, const char*);

bool IsOwnClientPort(const std::string& name) {
    const std::string own = kRtMidiClientName;
    if (name.compare(0, own.size(), own) != 0) return false;
    size_t at = own.size();
    if (at < name.size() && name[at] == '-') {
        const size_t digits = at + 1;
        for (at = digits; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])); ++at) {
        }
        if (at == digits) return false;
    }
    return at < name.size() && name[at] == ':';
}

std::vector<std::string> ListedPorts(RtMidi& client) {
    std::vector<std::string> names;
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = client.getPortName(i);
        if (!name.empty() && !IsOwnClientPort(name)) names.push_back(std::move(name));
    }
    return names;
}

std::optional<unsigned> PortNumber(RtMidi& client, const std::string& name) {
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (client.getPortName(i) == name) return i;
    return std::nullopt;
}

std::chrono::microseconds JackSettleTime(double jackPeriodMs) {
    const double ms = std::clamp(4 * jackPeriodMs + 10, 20.0, 100.0);
    return std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
}

}  // namespace velkaro
