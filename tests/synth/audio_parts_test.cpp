// The pieces the synthesizer's audio outputs share: the rule that says when a
// stream has been silent long enough to stop, and the thread that closes
// streams away from the one letting them go.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/audio/IdleRule.h"
#include "midi/audio/Retirer.h"

namespace velkaro {
namespace {

struct Block {
    bool sounding;
    int frames;
    bool completesSilence;  // what feed() must answer
};

struct IdleCase {
    const char* what;
    std::vector<Block> blocks;
    bool idleAfter;
};

TEST(AudioIdleRule, ReportsTheBlockThatCompletesTheSilenceOnce) {
    const IdleCase cases[] = {
        {"silence builds up over blocks", {{false, 60, false}, {false, 60, true}}, true},
        {"exactly the idle span", {{false, 100, true}}, true},
        {"sound starts the count over", {{false, 60, false}, {true, 10, false}, {false, 60, false}}, false},
        {"once per silence", {{false, 150, true}, {false, 50, false}, {false, 500, false}}, true},
        {"a new silence after sound reports again", {{false, 150, true}, {true, 1, false}, {false, 120, true}}, true},
        {"sound last", {{false, 150, true}, {true, 1, false}}, false},
    };
    for (const IdleCase& c : cases) {
        IdleRule rule(100);
        for (size_t i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(rule.feed(c.blocks[i].sounding, c.blocks[i].frames), c.blocks[i].completesSilence)
                << c.what << ", block " << i;
        EXPECT_EQ(rule.idle(), c.idleAfter) << c.what;
    }
}

TEST(AudioIdleRule, ResetStartsTheSilenceOver) {
    IdleRule rule(100);
    EXPECT_FALSE(rule.feed(false, 90));
    rule.reset();
    EXPECT_FALSE(rule.feed(false, 20));
    EXPECT_FALSE(rule.idle());
    EXPECT_TRUE(rule.feed(false, 80));

    // After a report, reset() arms it again.
    rule.reset();
    EXPECT_FALSE(rule.idle());
    EXPECT_TRUE(rule.feed(false, 100));
}

TEST(AudioIdleRule, SilenceIsBelowMinus80Decibels) {
    const struct {
        float sample;
        bool audible;
    } cases[] = {{0.0f, false}, {5e-5f, false}, {-9e-5f, false}, {2e-4f, true}, {-2e-4f, true}, {0.5f, true}};
    for (const auto& c : cases) {
        // The one loud sample sits last, so the whole block is looked at.
        const float block[4] = {0.0f, 1e-5f, -1e-5f, c.sample};
        EXPECT_EQ(IdleRule::Audible(block, 4), c.audible) << c.sample;
    }
}

// Everything handed over runs in order on the retiring thread, and the
// destructor finishes what is still queued before it returns.
TEST(AudioRetirer, RunsInOrderOffTheCallersThreadAndFinishesBeforeItGoes) {
    struct Recorded {
        std::mutex mutex;
        std::vector<std::string> events;
        std::vector<std::thread::id> threads;
        void add(std::string event) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::move(event));
            threads.push_back(std::this_thread::get_id());
        }
    } recorded;
    struct Tracked {
        Recorded& recorded;
        ~Tracked() { recorded.add("object destroyed"); }
    };

    std::promise<void> release;
    {
        Retirer retirer;
        // Holds the thread, so everything after it is still queued when the
        // retirer is destroyed.
        retirer.run([&, held = release.get_future().share()] {
            held.wait();
            recorded.add("first");
        });
        retirer.run([&] { recorded.add("second"); });
        retirer.retire(std::make_unique<Tracked>(recorded));
        retirer.retire(std::unique_ptr<Tracked>());  // nothing to do
        retirer.run([&] { recorded.add("last"); });
        release.set_value();
    }
    EXPECT_EQ(recorded.events, (std::vector<std::string>{"first", "second", "object destroyed", "last"}));
    for (const std::thread::id& id : recorded.threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace velkaro
