// Instances that a host makes, plays and deletes on a thread of its own while
// the message thread runs: what an instance left to the message thread (the
// housekeeping timer's switch and rounds, a restore handed over) must never
// run through a deleted instance, nor race its deletion. The sanitizers judge.

#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Enough instances that the message thread meets one being deleted with work
// of it still in flight: before that work was bound to its owner's life, each
// sanitizer stopped within a third of these counts (the thread sanitizer at
// the first race, within 20 instances). Its build is the slower one.
#if defined(__SANITIZE_THREAD__)
constexpr int instances = 100;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int instances = 100;
#else
constexpr int instances = 300;
#endif
#else
constexpr int instances = 300;
#endif

juce::MemoryBlock savedState()
{
    trv::TravulonProcessor source;
    source.parameters.getParameter ("walk")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}
} // namespace

TEST (ProcessorLifetime, InstancesMadeAndDeletedOnAHostThreadLeaveTheMessageThreadNothingToRunThroughThemThread)
{
    testing_support::TemporaryHome home;
    const auto state = savedState();

    std::atomic<bool> done { false };
    std::thread host ([&] {
        juce::MidiBuffer midi;
        for (int i = 0; i < instances; ++i)
        {
            auto p = std::make_unique<trv::TravulonProcessor>();
            if (i % 5 == 0)
                p->setStateInformation (state.getData(), (int) state.getSize());
            p->prepareToPlay (48000.0, 256);
            juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), 256);
            for (int b = 0; b < i % 3; ++b)
            {
                buffer.clear();
                p->processBlock (buffer, midi);
            }
            if (i % 5 == 3)
                p->setStateInformation (state.getData(), (int) state.getSize());
            p->releaseResources();
            p.reset();
        }
        done = true;
    });
    testing_support::dispatchUntil ([&done] { return done.load(); });
    host.join();
    // What the deletions handed to the message thread goes there too.
    EXPECT_TRUE (testing_support::flushMessages());
}
