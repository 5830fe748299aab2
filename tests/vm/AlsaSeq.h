#pragma once
// Clients of the real ALSA sequencer for the VM lane's tests: a second
// program beside Velkaro's that records what reaches a port, plays into one,
// or connects ports as `aconnect` does. Messages come out as MIDI bytes with
// no running status; a note-off (0x8n) is written as a note-on of velocity 0
// (0x9n), as both mean the same.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velkaro::testing {

using Bytes = std::vector<unsigned char>;

inline bool SequencerPresent() {
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
    snd_seq_close(seq);
    return true;
}

class SeqClient {
public:
    explicit SeqClient(const std::string& name) {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            seq_ = nullptr;
            return;
        }
        snd_seq_set_client_name(seq_, name.c_str());
        client_ = snd_seq_client_id(seq_);
        snd_midi_event_new(256, &codec_);
        snd_midi_event_no_status(codec_, 1);
    }
    ~SeqClient() { close(); }
    SeqClient(const SeqClient&) = delete;
    SeqClient& operator=(const SeqClient&) = delete;

    bool ok() const { return seq_ != nullptr; }
    int client() const { return client_; }

    // A port that others write to (a sink) or read from (a source).
    int addPort(const std::string& name, bool writable, bool readable) {
        unsigned caps = 0;
        if (writable) caps |= SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
        if (readable) caps |= SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        return snd_seq_create_simple_port(seq_, name.c_str(), caps,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }

    // The address of the first port whose client's name and port's name
    // start with these (either may be empty).
    std::optional<std::pair<int, int>> find(const std::string& clientName, const std::string& portName = "") {
        snd_seq_client_info_t* ci;
        snd_seq_port_info_t* pi;
        snd_seq_client_info_alloca(&ci);
        snd_seq_port_info_alloca(&pi);
        snd_seq_client_info_set_client(ci, -1);
        while (snd_seq_query_next_client(seq_, ci) >= 0) {
            const int c = snd_seq_client_info_get_client(ci);
            if (std::string(snd_seq_client_info_get_name(ci)).rfind(clientName, 0) != 0) continue;
            snd_seq_port_info_set_client(pi, c);
            snd_seq_port_info_set_port(pi, -1);
            while (snd_seq_query_next_port(seq_, pi) >= 0) {
                if (std::string(snd_seq_port_info_get_name(pi)).rfind(portName, 0) == 0)
                    return std::make_pair(c, snd_seq_port_info_get_port(pi));
            }
        }
        return std::nullopt;
    }

    // Subscriptions, as `aconnect` makes them.
    bool connectFrom(int myPort, std::pair<int, int> source) {
        return snd_seq_connect_from(seq_, myPort, source.first, source.second) >= 0;
    }
    bool connectTo(int myPort, std::pair<int, int> dest) {
        return snd_seq_connect_to(seq_, myPort, dest.first, dest.second) >= 0;
    }
    bool connect(std::pair<int, int> source, std::pair<int, int> dest) {
        snd_seq_port_subscribe_t* sub;
        snd_seq_port_subscribe_alloca(&sub);
        snd_seq_addr_t s{static_cast<unsigned char>(source.first), static_cast<unsigned char>(source.second)};
        snd_seq_addr_t d{static_cast<unsigned char>(dest.first), static_cast<unsigned char>(dest.second)};
        snd_seq_port_subscribe_set_sender(sub, &s);
        snd_seq_port_subscribe_set_dest(sub, &d);
        return snd_seq_subscribe_port(seq_, sub) >= 0;
    }

    // Records every event that reaches this client, from now on.
    void startRecording() {
        if (reader_.joinable()) return;
        reader_ = std::thread([this] { read(); });
    }
    std::vector<Bytes> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // Waits up to `timeout` for n messages, then gives what came (all of it,
    // so that more than n shows).
    std::vector<Bytes> waitFor(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
        return received_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.clear();
    }

    // Sends these messages from myPort to its subscribers, at once.
    bool play(int myPort, const std::vector<Bytes>& messages) {
        for (const Bytes& m : messages) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            snd_midi_event_reset_encode(codec_);
            if (snd_midi_event_encode(codec_, m.data(), static_cast<long>(m.size()), &ev) <= 0 ||
                ev.type == SND_SEQ_EVENT_NONE)
                return false;
            snd_seq_ev_set_source(&ev, myPort);
            snd_seq_ev_set_subs(&ev);
            snd_seq_ev_set_direct(&ev);
            if (snd_seq_event_output_direct(seq_, &ev) < 0) return false;
        }
        return true;
    }

    void close() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (codec_) snd_midi_event_free(codec_);
        codec_ = nullptr;
        if (seq_) snd_seq_close(seq_);
        seq_ = nullptr;
    }

private:
    void read() {
        snd_midi_event_t* decoder = nullptr;
        snd_midi_event_new(256, &decoder);
        snd_midi_event_no_status(decoder, 1);
        const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(n));
        snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(n), POLLIN);
        snd_seq_nonblock(seq_, 1);
        while (!stop_) {
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            snd_seq_event_t* ev = nullptr;
            while (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                if (ev->type == SND_SEQ_EVENT_PORT_SUBSCRIBED || ev->type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED)
                    continue;
                unsigned char buf[256];
                snd_midi_event_reset_decode(decoder);
                const long len = snd_midi_event_decode(decoder, buf, sizeof buf, ev);
                if (len <= 0) continue;
                Bytes m(buf, buf + len);
                if ((m[0] & 0xF0) == 0x80 && m.size() == 3) m = {static_cast<unsigned char>(0x90 | (m[0] & 0x0F)), m[1], 0};
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(std::move(m));
                cond_.notify_all();
            }
        }
        snd_midi_event_free(decoder);
    }

    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* codec_ = nullptr;
    int client_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Bytes> received_;
};

// A keyboard on a VirMIDI card: what is written to its raw MIDI device comes
// out of the card's sequencer port ("Virtual Raw MIDI C-D:VirMIDI C-D").
class VirMidiKeyboard {
public:
    // device: "hw:C,D"
    explicit VirMidiKeyboard(const std::string& device) {
        if (snd_rawmidi_open(&in_, &out_, device.c_str(), SND_RAWMIDI_NONBLOCK) < 0) {
            in_ = out_ = nullptr;
            return;
        }
        // VirMIDI passes nothing on until its raw input has been read once.
        unsigned char buf[64];
        snd_rawmidi_read(in_, buf, sizeof buf);
    }
    ~VirMidiKeyboard() {
        if (in_) snd_rawmidi_close(in_);
        if (out_) snd_rawmidi_close(out_);
    }
    bool ok() const { return out_ != nullptr; }
    bool play(const std::vector<Bytes>& messages) {
        for (const Bytes& m : messages) {
            if (snd_rawmidi_write(out_, m.data(), m.size()) != static_cast<ssize_t>(m.size())) return false;
        }
        snd_rawmidi_drain(out_);
        return true;
    }

private:
    snd_rawmidi_t* in_ = nullptr;
    snd_rawmidi_t* out_ = nullptr;
};

}  // namespace velkaro::testing
