#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trv
{
// What the reverbs of one chain share about their background work: how many
// of them still work on a response or on an engine for the current spec. An
// offline render waits for them before each block, so that what it renders
// does not depend on how fast a worker was. Only work in progress counts: a
// reverb with nothing to do, or without a spec to build for, is not waited
// for.
class ImpulseLoads
{
public:
    void begin()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        ++working;
    }

    void end()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            if (--working > 0)
                return;
        }
        done.notify_all();
    }

    // True when no reverb works; takes no lock.
    bool isDone() const noexcept { return working.load() <= 0; }

    enum class Wait
    {
        done,      // no reverb works
        cancelled, // cancelWaits was called meanwhile
        timedOut,
    };

    // Waits until no reverb works, for at most timeoutMs or until cancelWaits.
    Wait waitUntilDone (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto cancelsBefore = cancels;
        done.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                       [this, cancelsBefore] { return working.load() <= 0 || cancels != cancelsBefore; });
        if (working.load() <= 0)
            return Wait::done;
        return cancels != cancelsBefore ? Wait::cancelled : Wait::timedOut;
    }

    // Ends the waits under way: the host released the plug-in, went back to
    // real time or deletes it, and the blocks waiting are not wanted as they
    // were.
    void cancelWaits()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ++cancels;
        }
        done.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int> working { 0 }; // changed under mutex
    unsigned long long cancels = 0;
};
} // namespace trv
