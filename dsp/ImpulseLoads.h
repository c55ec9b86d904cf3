#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trv
{
// What the reverbs of one chain share about their loading: whether the host
// renders offline, and how many of them still work on a response. An offline
// render waits for them before each block, so that what it renders does not
// depend on how fast a loader was.
class ImpulseLoads
{
public:
    void setOffline (bool offline) noexcept { offlineRender.store (offline); }
    bool isOffline() const noexcept { return offlineRender.load(); }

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

    // True when no reverb works on a response; takes no lock.
    bool isDone() const noexcept { return working.load() <= 0; }

    // Waits until no reverb works on a response, for at most timeoutMs;
    // returns whether none does.
    bool waitUntilDone (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return done.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return working.load() <= 0; });
    }

private:
    std::atomic<bool> offlineRender { false };
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int> working { 0 }; // changed under mutex
};
} // namespace trv
