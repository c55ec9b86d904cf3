#pragma once

#include <juce_events/juce_events.h>

#include "dsp/ProcessEnd.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace trv
{
// The message-thread side of an object that any thread may delete: an update
// that any thread may ask for (requests made before it runs make one run) and
// a timer that any thread may start and stop, both run on the message thread.
//
// JUCE's AsyncUpdater and Timer cannot be deleted off the message thread: a
// message or a timer round already under way there calls back through what
// the deletion freed. Here both belong to a core that the posted messages
// share. Each callback runs under the core's lock and only while the owner
// lives; stop() clears that under the same lock. So stop() waits for a
// callback in flight, none runs after it returns, and it never waits for the
// message loop, which a host may not run again, or may hold up while it
// deletes the plug-in.
//
// The timer is started and stopped under a lock of its own, so that no thread
// meets another's switch. JUCE's timer writes its period unlocked where
// the message thread reads it for a timer that is due: another thread stops
// it, or starts it from stopped, but never changes the period of a running
// one. A timer stopped on any thread has no round pending from then on, and
// nothing is posted to stop it: a side whose timer is stopped and whose
// requests have run has nothing queued, also once stopped. A host that
// deletes its last instance may free the run loop that would deliver what is
// queued.
//
// A callback may delete its owner (a host may delete the plug-in from inside
// a call the callback makes to it): the core stays until the callback has
// returned, and the callback touches nothing of the owner after that call.
//
// Once the process ends, no callback runs (ProcessEnd).
class MessageThreadSide
{
public:
    // update: what a request runs; tick: what the timer runs.
    explicit MessageThreadSide (std::function<void()> update, std::function<void()> tick = {})
        : core (std::make_shared<Core> (std::move (update), std::move (tick)))
    {
    }

    ~MessageThreadSide() { stop(); }

    // Any thread: the update runs on the message thread soon.
    void triggerUpdate()
    {
        if (core != nullptr)
            core->request();
    }

    // Message thread: a requested update that has not run yet runs now.
    void handleUpdateNowIfNeeded()
    {
        if (core != nullptr)
            core->runRequested();
    }

    // Any thread. Off the message thread a running timer keeps its period.
    void startTimerHz (int hz)
    {
        if (hz > 0)
            startTimer (1000 / hz);
    }

    void startTimer (int intervalMs)
    {
        if (core != nullptr)
            core->start (intervalMs);
    }

    // Any thread: no round is pending from its return on, nor starts; one
    // already under way on another thread is not waited for.
    void stopTimer()
    {
        if (core != nullptr)
            core->halt();
    }

    bool isTimerRunning() const { return core != nullptr && core->running.load(); }

    // Any thread, as often as wanted: from its return on, no callback runs;
    // one under way on another thread is waited for. The owner calls it before
    // it takes apart what the callbacks reach.
    void stop()
    {
        if (core == nullptr)
            return;
        bool mayBeCalled = false;
        {
            // Recursive: a callback may delete its owner on the message thread.
            const std::lock_guard<std::recursive_mutex> lock (core->mutex);
            core->alive = false;
            core->halt();
            const std::lock_guard<std::mutex> switching (core->switchMutex);
            mayBeCalled = core->mayBeCalled;
        }
        // Messages posted for the core hold references of their own. A round
        // that the message thread took up before the timer stopped off it may
        // still be on its way to the core: then the core is kept aside.
        auto last = std::exchange (core, nullptr);
        if (mayBeCalled)
            KeptCores::keep (std::move (last));
    }

private:
    class Core;

    // Cores that a round of the message thread may still be on its way to.
    // They are kept here rather than posted to the message thread, so that
    // nothing is queued, and let go when the message thread next runs a
    // callback of any side: it is then in no round of a timer but that
    // callback's own, which holds its core. Never destroyed, as exit may come
    // at any moment.
    class KeptCores
    {
    public:
        static void keep (std::shared_ptr<Core> kept)
        {
            auto& cores = instance();
            const std::lock_guard<std::mutex> lock (cores.mutex);
            cores.kept.push_back (std::move (kept));
        }

        // Message thread, in a callback of a side.
        static void letGo()
        {
            auto& cores = instance();
            std::vector<std::shared_ptr<Core>> gone;
            {
                const std::lock_guard<std::mutex> lock (cores.mutex);
                gone.swap (cores.kept);
            }
        }

    private:
        static KeptCores& instance()
        {
            static auto* cores = new KeptCores();
            return *cores;
        }

        std::mutex mutex;
        std::vector<std::shared_ptr<Core>> kept;
    };

    class Core : public std::enable_shared_from_this<Core>, private juce::Timer
    {
    public:
        Core (std::function<void()> u, std::function<void()> t) : update (std::move (u)), tick (std::move (t)) {}

        void request()
        {
            if (! requested.exchange (true))
                juce::MessageManager::callAsync ([self = shared_from_this()] { self->runRequested(); });
        }

        void runRequested()
        {
            // Cleared first: a request made while the update runs brings another run.
            if (! requested.exchange (false))
                return;
            const auto self = shared_from_this(); // the update may delete the owner
            const std::lock_guard<std::recursive_mutex> lock (mutex);
            const ProcessEnd::Callback call;
            if (! call.mayRun())
                return;
            KeptCores::letGo();
            if (alive)
                update();
        }

        void start (int intervalMs)
        {
            const std::lock_guard<std::mutex> lock (switchMutex);
            if (running && ! juce::MessageManager::existsAndIsCurrentThread())
                return;
            startTimer (intervalMs);
            running = mayBeCalled = true;
        }

        void halt()
        {
            const std::lock_guard<std::mutex> lock (switchMutex);
            stopTimer();
            running = false;
            // The message thread is in no round of the timer but the one it
            // may be running itself, which holds the core: this is the
            // message thread, or holds the message manager's lock, which the
            // message thread grants between messages (a round is one message).
            if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
                messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager())
                mayBeCalled = false;
        }

        // Held by every callback, and by stop(), while they run.
        std::recursive_mutex mutex;
        bool alive = true; // guarded by mutex
        // Held while the timer is switched, which needs no callback to end.
        std::mutex switchMutex;
        std::atomic<bool> running { false }; // written under switchMutex
        // Whether a round of the message thread may be on its way to the core
        // (guarded by switchMutex): from a start until a stop on the message
        // thread.
        bool mayBeCalled = false;

    private:
        void timerCallback() override
        {
            const auto self = shared_from_this(); // the tick may delete the owner
            const std::lock_guard<std::recursive_mutex> lock (mutex);
            const ProcessEnd::Callback call;
            if (call.mayRun())
            {
                KeptCores::letGo();
                if (alive && running && tick)
                    tick();
            }
            // A round after a stop off the message thread was the last.
            const std::lock_guard<std::mutex> switching (switchMutex);
            if (! running)
                mayBeCalled = false;
        }

        const std::function<void()> update, tick;
        std::atomic<bool> requested { false };
    };

    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadSide)
};
} // namespace trv
