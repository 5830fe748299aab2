#include "tests/fakes/Fakes.h"

#include <algorithm>

namespace velkaro::testing {

namespace {
class RecordingPort final : public MidiPort {
public:
    RecordingPort(RecordingMidiSystem& sys, int id) : sys_(sys), id_(id) {
        ++sys_.openPorts;
        sys_.log.push_back("open " + std::to_string(id));
    }
    ~RecordingPort() override {
        --sys_.openPorts;
        sys_.log.push_back("close " + std::to_string(id_));
    }
    void sendShort(uint32_t word) override {
        sys_.sent.push_back({id_, word});
        if (sys_.onSend) sys_.onSend(word);
    }

private:
    RecordingMidiSystem& sys_;
    int id_;
};
}  // namespace

class FakeInputPort final : public MidiInputPort {
public:
    FakeInputPort(FakeMidiInputs& sys, std::string name) : sys_(sys), name_(std::move(name)) {
        sys_.log.push_back("open " + name_);
        sys_.openPort = name_;
    }
    ~FakeInputPort() override {
        sys_.log.push_back("close " + name_);
        sys_.openPort.clear();
        sys_.receiver_ = nullptr;
    }
    bool StillThere() override {
        return std::find(sys_.names.begin(), sys_.names.end(), name_) != sys_.names.end();
    }

private:
    FakeMidiInputs& sys_;
    std::string name_;
};

std::unique_ptr<MidiInputPort> FakeMidiInputs::Open(const std::string& name, Receiver receiver) {
    if (failingOpens.count(name) || std::find(names.begin(), names.end(), name) == names.end())
        return nullptr;
    receiver_ = std::move(receiver);
    return std::make_unique<FakeInputPort>(*this, name);
}

bool FakeMidiInputs::Play(std::vector<uint8_t> bytes) const {
    if (!receiver_) return false;
    receiver_(bytes.data(), bytes.size());
    return true;
}

std::unique_ptr<MidiPort> RecordingMidiSystem::open(int id) {
    if (failingOpens.count(id)) return nullptr;
    // The mapper and device 0 open without the list, as the platform's do.
    if (id != kMapper && (id < 0 || id >= static_cast<int>(names.size()))) return nullptr;
    return std::make_unique<RecordingPort>(*this, id);
}

}  // namespace velkaro::testing
