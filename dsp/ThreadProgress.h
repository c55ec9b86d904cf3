#pragma once

#include <functional>

namespace trv
{
// What a thread has done, read from any thread while that one lives: the time
// it has run or waited for a processor. A wait that must end even if what it
// waits for never does (the end of the process, waiting for a worker that may
// be in a read of a dead network mount) goes on for a thread that works,
// however slowly a busy machine lets it, and gives up only on one that waits
// for something else: a read, or the very thread that waits for it.
class ThreadWatch
{
public:
    // Watches nothing.
    ThreadWatch() noexcept = default;

    static ThreadWatch ofThisThread() noexcept;

    // Nanoseconds the thread has run or been ready to run so far, or -1 where
    // that cannot be told (the thread has ended, or the platform keeps no
    // such count).
    long long activeNs() const noexcept;

private:
    int thread = 0; // the system's id, 0 for none
    int cpuClock = 0;
};

// Waits until done() holds, and returns true; returns false once active(),
// the time the threads waited for ran or were ready to run, has not changed
// for noProgressMs. Where active() is below zero the wait lasts noProgressMs
// at most.
bool waitWhileProgressing (const std::function<bool()>& done, const std::function<long long()>& active, int noProgressMs);
} // namespace trv
