#pragma once
// A test with a private JACK server of its own (some tests stop theirs),
// which this process's clients reach through JACK_DEFAULT_SERVER. Skipped
// where an ALSA sequencer would be used instead, or without jackd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/synth/JackServer.h"
#include "tests/synth/PulseServer.h"

namespace velkaro::testing {

class JackServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
        server_ = std::make_unique<JackServer>();
        if (!server_->start()) GTEST_SKIP() << "no private JACK server (is jackd installed?)";
        env_ = std::make_unique<ScopedEnv>("JACK_DEFAULT_SERVER", server_->name());
    }
    void TearDown() override {
        env_.reset();
        server_.reset();
    }
    std::string server() const { return server_->name(); }

    std::unique_ptr<JackServer> server_;
    std::unique_ptr<ScopedEnv> env_;
};

}  // namespace velkaro::testing
