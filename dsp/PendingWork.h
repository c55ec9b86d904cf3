#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trv
{
// What an offline render waits for before each block, so that what it renders
// does not depend on how fast another thread was: the reverbs of one chain
// that still work on a response or on an engine for the current spec, and
// restores that wait for the message thread to apply them. Only work in
// progress counts: a reverb with nothing to do, or without a spec to build
// for, is not waited for.
class PendingWork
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

    // True when nothing is pending; takes no lock.
    bool isDone() const noexcept { return working.load() <= 0; }

    // Work that could not start because no thread could be made for it (a
    // reverb's worker at the process's limit of threads). It is not waited
    // for; while any is left, its owner has it try again now and then.
    void setStalled (bool isStalled) noexcept { stalled.fetch_add (isStalled ? 1 : -1); }
    bool anyStalled() const noexcept { return stalled.load() > 0; }

    enum class Wait
    {
        done,      // nothing is pending
        cancelled, // cancelWaits was called meanwhile, waits are refused, or stopWaiting held
        timedOut,
    };

    // Waits until nothing is pending, for at most timeoutMs, until cancelWaits
    // or refuseWaits or until stopWaiting() holds; while waits are refused it
    // returns at once. stopWaiting is read under the lock, so whoever makes it
    // hold and then calls cancelWaits ends a wait whether it had begun or not.
    template <typename StopWaiting>
    Wait waitUntilDone (int timeoutMs, StopWaiting&& stopWaiting)
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto cancelsBefore = cancels;
        bool stopped = false;
        done.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] {
            stopped = refused || cancels != cancelsBefore || stopWaiting();
            return working.load() <= 0 || stopped;
        });
        if (working.load() <= 0)
            return Wait::done;
        return stopped ? Wait::cancelled : Wait::timedOut;
    }

    Wait waitUntilDone (int timeoutMs)
    {
        return waitUntilDone (timeoutMs, [] { return false; });
    }

    // Ends the waits under way: the host went back to real time, and the
    // blocks waiting are not wanted as they were.
    void cancelWaits()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ++cancels;
        }
        done.notify_all();
    }

    // Ends the waits under way, and those that begin later return at once
    // until allowWaits: the host released the plug-in or deletes it, and a
    // block rendered after that, however soon, is not one to wait for.
    void refuseWaits()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            refused = true;
        }
        done.notify_all();
    }

    void allowWaits()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        refused = false;
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int> working { 0 }; // changed under mutex
    unsigned long long cancels = 0;
    bool refused = false; // guarded by mutex
    std::atomic<int> stalled { 0 };
};
} // namespace trv
