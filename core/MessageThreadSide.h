#pragma once

#include <juce_events/juce_events.h>

#include "dsp/ProcessEnd.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace trv
{
// The message-thread side of an object that any thread may delete: an update
// that any thread may ask for (requests made before it runs make one run) and
// a timer, both run on the message thread.
//
// JUCE's AsyncUpdater and Timer cannot be deleted off the message thread: a
// message or a timer round already under way there calls back through what
// the deletion freed, and a timer's stop races its own round. Here both belong
// to a core that the posted messages share, which is started, stopped and
// destroyed on the message thread only. Each callback runs under the core's
// lock and only while the owner lives; stop() clears that under the same
// lock. So stop() waits for a callback in flight, none runs after it returns,
// and it never waits for the message loop, which a host may not run again, or
// may hold up while it deletes the plug-in. Once the process ends, no
// callback runs (ProcessEnd).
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

    // Message thread only.
    void startTimerHz (int hz)
    {
        if (core != nullptr)
            core->startTimerHz (hz);
    }

    void startTimer (int intervalMs)
    {
        if (core != nullptr)
            core->startTimer (intervalMs);
    }

    void stopTimer()
    {
        if (core != nullptr)
            core->stopTimer();
    }

    bool isTimerRunning() const { return core != nullptr && core->isTimerRunning(); }

    // Any thread, as often as wanted: from its return on, no callback runs;
    // one under way on another thread is waited for. The owner calls it before
    // it takes apart what the callbacks reach.
    void stop()
    {
        if (core == nullptr)
            return;
        {
            // Recursive: a callback may delete its owner on the message thread.
            const std::lock_guard<std::recursive_mutex> lock (core->mutex);
            core->alive = false;
        }
        // The last reference goes on the message thread, where the timer
        // stops; messages posted for the core may still hold others there.
        auto last = std::exchange (core, nullptr);
        if (juce::MessageManager::existsAndIsCurrentThread())
            last->stopTimer();
        else
            juce::MessageManager::callAsync ([kept = std::move (last)] { kept->stopTimer(); });
    }

private:
    class Core : public std::enable_shared_from_this<Core>, public juce::Timer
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
            const std::lock_guard<std::recursive_mutex> lock (mutex);
            const ProcessEnd::Callback call;
            if (alive && call.mayRun())
                update();
        }

        void timerCallback() override
        {
            const std::lock_guard<std::recursive_mutex> lock (mutex);
            const ProcessEnd::Callback call;
            if (alive && tick && call.mayRun())
                tick();
        }

        std::recursive_mutex mutex;
        bool alive = true; // guarded by mutex

    private:
        const std::function<void()> update, tick;
        std::atomic<bool> requested { false };
    };

    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadSide)
};
} // namespace trv
