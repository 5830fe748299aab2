#pragma once
// What the RtMidi outputs and inputs share: how a client is made, which
// system it talks to, and which ports are the program's own.
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/JackProbe.h"

namespace velkaro {

// The client name of the RtMidi clients that hold the program's ports; the
// program's own port is listed under it, "Velkaro MIDI:Velkaro". (Plain
// "Velkaro" is the synthesizer's audio on JACK; a server renames a second
// client of one name, "Velkaro MIDI-01".)
inline constexpr const char* kRtMidiClientName = "Velkaro MIDI";
// The name of the short-lived clients that only list the ports: another
// one, so that one listing while the own port is being made at start does
// not push that port's client to a renamed one.
inline constexpr const char* kRtMidiScanClientName = "Velkaro scan";

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*);

// An RtMidiIn or RtMidiOut on one API, quiet on errors; nullptr when the
// API is unavailable.
template <class Client>
std::unique_ptr<Client> MakeRtMidiClient(RtMidi::Api api, const char* name = kRtMidiClientName) {
    try {
        auto client = std::make_unique<Client>(api, name);
        client->setErrorCallback(&IgnoreRtMidiError, nullptr);
        return client;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

// Keeps a client for good, never closed: see CloseRtMidiClient.
void KeepClientOfGoneServer(RtMidi* client);

// Closes a client's port and then the client. A JACK client whose server
// has gone is kept as it is instead: libjack crashes when such a client
// lets go of its port or of itself.
template <class Client>
void CloseRtMidiClient(std::unique_ptr<Client> client) {
    if (!client) return;
    if (client->getCurrentApi() == RtMidi::UNIX_JACK && !JackServerPeriodMs()) {
        KeepClientOfGoneServer(client.release());
        return;
    }
    try {
        client->closePort();
    } catch (...) {
    }
}

// Whether the ALSA sequencer can be used: without /dev/snd/seq RtMidi's
// ALSA client fails (and ALSA says so on stderr).
bool HaveAlsaSequencer();

// A client on the system the machine's ports live on: the ALSA sequencer
// when there is one, else a running JACK server (asked quietly first, since
// RtMidi's JACK client complains on stderr when none runs), else nullptr.
// jackPeriodMs, when given, gets the JACK server's period.
template <class Client>
std::unique_ptr<Client> MakeSystemRtMidiClient(double* jackPeriodMs = nullptr,
                                               const char* name = kRtMidiClientName);

// The ports a client can connect to, by full name, less the program's own:
// an input joined to the program's own output (or the reverse) would feed
// every message back to itself.
std::vector<std::string> ListedPorts(RtMidi& client);

// The client's number for the port with this full name now (numbers shift
// as ports come and go; the name does not), or nothing when it is gone.
std::optional<unsigned> PortNumber(RtMidi& client, const std::string& name);

// Whether a full port name belongs to a MIDI client of the program
// ("Velkaro MIDI", or "Velkaro MIDI-01" and so on as JACK renames a second
// one).
bool IsOwnClientPort(const std::string& name);

// How long a new JACK connection takes to carry messages: some periods,
// more while other clients change the graph too; capped, as the one who
// opens waits for it.
std::chrono::microseconds JackSettleTime(double jackPeriodMs);

}  // namespace velkaro
