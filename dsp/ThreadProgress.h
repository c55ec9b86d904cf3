#pragma once

#include <functional>

namespace trv
{
// What a thread is doing, as the system tells it.
struct ThreadActivity
{
    long long ranNs = -1; // on a processor so far; -1 where that cannot be told
    bool ready = false;   // running, or waiting for nothing but a processor
};

// A thread watched from any thread while it lives. A wait that must end even
// if what it waits for never does (the end of the process, waiting for a
// worker that may be in a read of a dead network mount) goes on for a thread
// that works, however slowly a busy machine lets it, and gives up only on
// one that waits for something else: a read, or the very thread that waits
// for it.
class ThreadWatch
{
public:
    // Watches nothing.
    ThreadWatch() noexcept = default;

    static ThreadWatch ofThisThread() noexcept;

    ThreadActivity activity() const noexcept;

private:
    int thread = 0; // the system's id, 0 for none
    int cpuClock = 0;
};

// Waits until done() holds, and returns true; returns false once noProgressMs
// have passed in which activity() was never ready and its time on a
// processor did not change. Where neither can be told the wait lasts
// noProgressMs at most.
bool waitWhileProgressing (const std::function<bool()>& done, const std::function<ThreadActivity()>& activity, int noProgressMs);
} // namespace trv
