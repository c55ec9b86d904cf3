// Instances that a host makes, plays and deletes on a thread of its own while
// the message thread runs: what an instance left to the message thread (the
// housekeeping timer's switch and rounds, the writing of the parameter tree,
// a restore handed over) must never run through a deleted instance, nor race
// its deletion. The sanitizers judge.

#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "ParameterStateFixture.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

void setParameter (trv::TravulonProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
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

// Whether JUCE's message queue holds a message that has not run: its socket
// to this process has something to read. (The other descriptors that the
// loop watches, a display connection, lead to another process.)
bool messageQueued()
{
    std::vector<pollfd> queue;
    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == getpid())
            queue.push_back ({ fd, POLLIN, 0 });
    }
    EXPECT_FALSE (queue.empty()) << "JUCE's message queue was not found";
    return poll (queue.data(), (nfds_t) queue.size(), 0) > 0;
}
} // namespace

// The message thread writes a parameter change into the parameter tree (the
// housekeeping of a prepared instance does) and calls the tree's listeners
// (here one that holds it there) while a host thread deletes the instance:
// the deletion waits for the round, which would otherwise go on through the
// listeners and the state the deletion freed.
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
        instance->prepareToPlay (48000.0, 256);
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

// A VST3 host ends an instance on a thread of its own: it releases it there
// (the component's terminate) and then deletes it, holding the message
// manager's lock as JUCE's wrapper does when the component goes last, or
// not, as when the edit controller goes last. When that was the last
// instance, the host may free the run loop that would deliver what the
// plug-in left queued, so nothing is.
TEST (ProcessorLifetime, AnInstanceReleasedAndDeletedOnAHostThreadLeavesNothingQueuedThread)
{
    testing_support::TemporaryHome home;
    for (const bool holdingTheMessageManager : { true, false })
    {
        SCOPED_TRACE (holdingTheMessageManager ? "deleted under the message manager's lock" : "deleted without it");
        bool queuedBefore = true, queuedAfter = true;
        testing_support::onHostThread ([&] (testing_support::HostThreadSteps& steps) {
            // JUCE's timer thread may post one more round for a timer stopped
            // as it fell due, which reaches nothing of the instance's. When
            // that is still queued as the deletion begins, there is nothing
            // to tell, and the host tries again with another instance.
            for (int attempt = 0; attempt < 20 && queuedBefore && ! steps.stopRequested(); ++attempt)
            {
                auto p = std::make_unique<trv::TravulonProcessor>();
                p->prepareToPlay (48000.0, 256);
                juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), 256);
                juce::MidiBuffer midi;
                for (int b = 0; b < 4; ++b)
                {
                    buffer.clear();
                    p->processBlock (buffer, midi);
                }
                p->releaseResources();

                // What the instance posted so far has run.
                auto ran = std::make_shared<std::atomic<bool>> (false);
                juce::MessageManager::callAsync ([ran] { *ran = true; });
                if (! testing_support::waitWithoutLoopUntil ([&ran] { return ran->load(); }))
                    return;

                // The message thread runs nothing meanwhile, as in a host
                // whose own message deletes the instance.
                std::optional<juce::MessageManagerLock> lock;
                auto held = std::make_shared<std::atomic<bool>> (false), looked = std::make_shared<std::atomic<bool>> (false);
                if (holdingTheMessageManager)
                    lock.emplace();
                else
                    juce::MessageManager::callAsync ([held, looked] {
                        *held = true;
                        testing_support::waitWithoutLoopUntil ([&looked] { return looked->load(); });
                    });
                const bool wasHeld = testing_support::waitWithoutLoopUntil ([&] { return holdingTheMessageManager || held->load(); });
                queuedBefore = messageQueued();
                p.reset();
                queuedAfter = messageQueued();
                *looked = true;
                if (! wasHeld)
                    return;
                steps.stepDone();
            }
        });
        EXPECT_FALSE (queuedBefore) << "the released instance had something queued in every try";
        EXPECT_FALSE (queuedAfter);
        EXPECT_TRUE (testing_support::flushMessages());
    }
}

// A host that deletes the instance on the message thread from inside a call
// the plug-in makes to it: here while it hears of the walk, which the
// housekeeping tells it between blocks, at each of the three calls. Nothing
// of the instance may be touched after that call (the address sanitizer
// judges).
TEST (ProcessorLifetime, AHostMayDeleteTheInstanceWhileItHearsOfTheWalk)
{
    testing_support::TemporaryHome home;
    enum class Call { gestureBegins, valueChanges, gestureEnds };

    struct DeletingHost : juce::AudioProcessorListener
    {
        DeletingHost (std::unique_ptr<trv::TravulonProcessor>& p, Call c)
            : instance (p), call (c), walk (p->parameters.getParameter ("walk")->getParameterIndex())
        {
        }
        void deleteAt (Call reached, int index)
        {
            if (armed && reached == call && index == walk)
                instance.reset();
        }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { deleteAt (Call::valueChanges, i); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { deleteAt (Call::gestureBegins, i); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { deleteAt (Call::gestureEnds, i); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::unique_ptr<trv::TravulonProcessor>& instance;
        const Call call;
        const int walk;
        bool armed = false;
    };

    for (const auto call : { Call::gestureBegins, Call::valueChanges, Call::gestureEnds })
    {
        SCOPED_TRACE (static_cast<int> (call));
        auto instance = std::make_unique<trv::TravulonProcessor>();
        DeletingHost host (instance, call);
        instance->addListener (&host);
        setParameter (*instance, "anim-mode", 1.0f); // the path
        setParameter (*instance, "osc_type", 1.0f);  // orbiting
        setParameter (*instance, "osc_speed", 5.0f);
        instance->prepareToPlay (48000.0, 256);
        host.armed = true;

        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        buffer.clear();
        instance->processBlock (buffer, midi);
        EXPECT_TRUE (testing_support::dispatchUntil ([&instance] { return instance == nullptr; }));
    }
}

namespace
{
// A parameter whose default the parameter state reads while it is built: the
// first read runs a hook, which holds the building thread there.
struct HoldingParameter : juce::AudioParameterFloat
{
    explicit HoldingParameter (std::function<void()> whileRead)
        : juce::AudioParameterFloat (juce::ParameterID { "held", 1 }, "Held", 0.0f, 1.0f, 0.5f), hook (std::move (whileRead))
    {
    }

    float getDefaultValue() const override
    {
        if (! read.exchange (true))
            hook();
        return 0.5f; // of 0 to 1, as built
    }

    const std::function<void()> hook;
    mutable std::atomic<bool> read { false };
};

// An instance with the plug-in's parameter state over a few parameters, the
// holding one last.
struct StateHolder : testing_support::DoNothingProcessor
{
    explicit StateHolder (std::function<void()> whileBuilding) : state (*this, nullptr, "STATE", parameters (std::move (whileBuilding))) {}

    static trv::ParameterList parameters (std::function<void()> whileBuilding)
    {
        trv::ParameterList list;
        for (const auto* id : { "a", "b", "c" })
            list.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.25f));
        list.push_back (std::make_unique<HoldingParameter> (std::move (whileBuilding)));
        return list;
    }

    trv::ParameterState state;
};
} // namespace

// A host thread builds the parameter state while the message thread runs
// timers, and takes long over it (held here while the timer rounds due by
// then run). No round of JUCE's own timer for the state reaches what is
// being built: every parameter's value is in the tree, and that timer is not
// running afterwards.
TEST (ProcessorLifetime, AParameterStateBuiltOnAHostThreadMeetsNoTimerRoundOfJucesThread)
{
    std::atomic<bool> built { false };
    std::unique_ptr<StateHolder> holder;
    std::thread host ([&] {
        holder = std::make_unique<StateHolder> ([] {
            // JUCE's timer, if it runs, falls due before this one.
            auto markerRan = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([markerRan] { juce::Timer::callAfterDelay (150, [markerRan] { *markerRan = true; }); });
            EXPECT_TRUE (waitUntil ([&markerRan] { return markerRan->load(); }));
        });
        built = true;
    });
    testing_support::dispatchUntil ([&built] { return built.load(); });
    host.join();
    ASSERT_NE (holder, nullptr);

    auto& state = holder->state;
    for (const auto* id : { "a", "b", "c", "held" })
        EXPECT_TRUE (state.state.getChildWithProperty ("id", id).hasProperty ("value")) << id;
    // The timer is a private base of JUCE's state.
    EXPECT_FALSE (((juce::Timer&) state).isTimerRunning());
    holder.reset();
    EXPECT_TRUE (testing_support::flushMessages());
}

// Instances that hosts make and delete on threads of their own: several at
// once, the first and the last of the process included, whatever the message
// thread is doing. Nothing of it may change the host process's locale, race
// another construction, or wait for the message loop.
namespace
{
// What a host thread sees of the process's locale: the names of all
// categories and of the numeric one, and a number as printf writes it.
std::string localeSeen()
{
    std::string seen = std::setlocale (LC_ALL, nullptr);
    seen += " | ";
    seen += std::setlocale (LC_NUMERIC, nullptr);
    char number[16];
    std::snprintf (number, sizeof (number), " | %.1f", 0.5);
    return seen + number;
}

// Names a locale in the environment for the test's life, as a user's session does.
class ScopedEnvironmentLocale
{
public:
    explicit ScopedEnvironmentLocale (const char* name)
    {
        if (const char* value = std::getenv ("LC_ALL"))
            previous = value;
        ::setenv ("LC_ALL", name, 1);
    }
    ~ScopedEnvironmentLocale()
    {
        if (previous)
            ::setenv ("LC_ALL", previous->c_str(), 1);
        else
            ::unsetenv ("LC_ALL");
    }

private:
    std::optional<std::string> previous;
};
} // namespace

// Host threads make and delete instances at the same time while another
// host thread keeps looking at the process's locale, as it would writing a
// session file. The environment names a locale other than the process's, so
// a switch to it shows.
TEST (ProcessorLifetime, InstancesMadeOnSeveralThreadsAtOnceLeaveTheProcessLocaleAloneThread)
{
    testing_support::TemporaryHome home;
    const auto before = localeSeen();
    // Earlier work in the process (JUCE's display set-up) may have taken the
    // environment's locale already: the environment names the other one.
    const bool inC = std::string (std::setlocale (LC_ALL, nullptr)) == "C";
    const ScopedEnvironmentLocale environment (inC ? "C.UTF-8" : "C");

    constexpr int hostThreads = 4, instancesEach = 3;
    std::atomic<int> ready { 0 }, finished { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> hosts;
    for (int t = 0; t < hostThreads; ++t)
        hosts.emplace_back ([&] {
            ++ready;
            while (! go)
                std::this_thread::yield();
            for (int i = 0; i < instancesEach; ++i)
            {
                trv::TravulonProcessor instance;
                juce::MemoryBlock state;
                instance.getStateInformation (state);
            }
            ++finished;
        });

    std::vector<std::string> changes;
    std::thread watcher ([&] {
        while (finished < hostThreads)
            if (auto seen = localeSeen(); seen != before && changes.size() < 10)
                changes.push_back (seen);
    });

    while (ready < hostThreads)
        std::this_thread::yield();
    go = true;
    // A host's message loop runs meanwhile.
    testing_support::dispatchUntil ([&] { return finished == hostThreads; });
    for (auto& host : hosts)
        host.join();
    watcher.join();

    EXPECT_TRUE (changes.empty()) << "before: " << before << ", seen: " << changes.front();
    EXPECT_EQ (localeSeen(), before);
}

// The first instance of the process is made, and the last deleted, on a host
// thread while the message thread dispatches nothing: a batch host that never
// runs a message loop, and a message thread held in a callback until the host
// thread is done (as one waiting on a lock the host thread holds would be).
TEST (ProcessorLifetime, TheFirstInstanceMadeAndTheLastDeletedOnAHostThreadNeverWaitForTheMessageLoopThread)
{
    testing_support::TemporaryHome home;
    enum class MessageThread { runsNoLoop, heldInACallback };

    for (const auto messageThread : { MessageThread::runsNoLoop, MessageThread::heldInACallback })
    {
        SCOPED_TRACE (messageThread == MessageThread::runsNoLoop ? "no message loop" : "message thread held");
        std::atomic<bool> held { false }, released { false }, hostDone { false };

        if (messageThread == MessageThread::heldInACallback)
            juce::MessageManager::callAsync ([&] {
                held = true;
                EXPECT_TRUE (testing_support::waitWithoutLoopUntil ([&] { return hostDone.load(); }))
                    << "the host thread waited for the held message thread";
                released = true;
            });
        else
            held = released = true;

        std::thread host ([&] {
            testing_support::waitWithoutLoopUntil ([&] { return held.load(); });
            auto first = std::make_unique<trv::TravulonProcessor>();
            juce::MemoryBlock state;
            first->getStateInformation (state);
            first.reset();
            hostDone = true;
        });

        if (messageThread == MessageThread::runsNoLoop)
            EXPECT_TRUE (testing_support::waitWithoutLoopUntil ([&] { return hostDone.load(); }))
                << "the host thread waited for the message loop";
        else
            testing_support::dispatchUntil ([&] { return released.load(); });
        // Whatever happened, the host thread then gets the loop it may wait
        // for, so the test ends.
        testing_support::dispatchUntil ([&] { return hostDone.load(); });
        host.join();
        EXPECT_TRUE (testing_support::flushMessages());
    }
}
