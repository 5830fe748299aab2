#include "tests/fakes/Fakes.h"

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
    void sendShort(uint32_t word) override { sys_.sent.push_back({id_, word}); }

private:
    RecordingMidiSystem& sys_;
    int id_;
};
}  // namespace

std::unique_ptr<MidiPort> RecordingMidiSystem::open(int id) {
    if (failingOpens.count(id)) return nullptr;
    if (id != kMapper && (id < 0 || id >= deviceCount())) return nullptr;
    return std::make_unique<RecordingPort>(*this, id);
}

}  // namespace velkaro::testing
