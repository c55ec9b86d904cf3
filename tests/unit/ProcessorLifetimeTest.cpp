// Instances that a host makes, plays and deletes on a thread of its own while
// the message thread runs: what an instance left to the message thread (the
// housekeeping timer's switch and rounds, the writing of the parameter tree,
// a restore handed over) must never run through a deleted instance, nor race
// its deletion. The sanitizers judge.

#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"

#include <atomic>
#include <chrono>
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

// Waits off the message thread for one event; false at the hang bound.
template <typename Condition>
bool waitUntil (Condition&& condition)
{
    testing_support::HangBound bound;
    while (! condition())
    {
        if (bound.expired())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

// The message thread writes a parameter change into the parameter tree and
// calls the tree's listeners (here one that holds it there) while a host
// thread deletes the instance: the deletion waits for the round, which would
// otherwise go on through the listeners and the state the deletion freed.
TEST (ProcessorLifetime, AnInstanceDeletedOnAHostThreadWaitsForTheRoundThatWritesItsParameterTreeThread)
{
    testing_support::TemporaryHome home;
    enum Stage { built, listening, inRound, deleting, deleted };
    std::atomic<int> stage { built };

    struct RoundHolder : juce::ValueTree::Listener
    {
        explicit RoundHolder (std::atomic<int>& s) : stage (s) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property.toString() != "value" || stage != listening)
                return;
            tree->removeListener (this);
            stage = inRound;
            EXPECT_TRUE (waitUntil ([this] { return stage >= deleting; }));
            // Long enough for a deletion that does not wait to be done.
            for (int i = 0; i < 200 && stage != deleted; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        std::atomic<int>& stage;
        juce::ValueTree* tree = nullptr;
    } holder (stage);

    testing_support::onHostThread ([&] {
        auto instance = std::make_unique<trv::TravulonProcessor>();
        holder.tree = &instance->parameters.state;
        juce::MessageManager::callAsync ([&] {
            holder.tree->addListener (&holder);
            stage = listening;
        });
        ASSERT_TRUE (waitUntil ([&] { return stage == listening; }));
        instance->parameters.getParameter ("walk")->setValueNotifyingHost (0.75f);
        ASSERT_TRUE (waitUntil ([&] { return stage == inRound; }));
        stage = deleting;
        instance.reset();
        stage = deleted;
    });
    EXPECT_TRUE (testing_support::flushMessages());
}

TEST (ProcessorLifetime, InstancesMadeAndDeletedOnAHostThreadLeaveTheMessageThreadNothingToRunThroughThemThread)
{
    testing_support::TemporaryHome home;
    const auto state = savedState();

    // Each instance is a step of the hang bound: a slow machine takes long
    // for all of them, only one that never ends is a hang.
    testing_support::onHostThread ([&] (testing_support::HostThreadSteps& steps) {
        juce::MidiBuffer midi;
        for (int i = 0; i < instances && ! steps.stopRequested(); ++i)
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
            steps.stepDone();
        }
    });
    // What the deletions handed to the message thread goes there too.
    EXPECT_TRUE (testing_support::flushMessages());
}
