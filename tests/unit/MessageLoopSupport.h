#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <type_traits>

// Waits on the message loop that end when what is waited for has happened,
// not after a time a busy machine may overrun. They give up only at a hang
// bound, and then fail the test at the caller's line.
namespace testing_support
{
// How long a wait goes on without progress before it counts as a hang. Work
// made of many steps restarts it with each step, so a slow machine stretches
// the work but never reaches the bound; only a step that never ends does.
constexpr std::chrono::seconds messageLoopHangBound { 60 };

// The hang bound of one wait: it runs out once the measure of progress it is
// shown has stood still for the bound.
class HangBound
{
public:
    explicit HangBound (std::chrono::steady_clock::duration bound = messageLoopHangBound)
        : limit (bound), giveUpAt (std::chrono::steady_clock::now() + bound)
    {
    }

    // Whether the bound ran out; a measure that moved since the last look
    // starts it again.
    bool expired (long long progress = 0)
    {
        const auto now = std::chrono::steady_clock::now();
        if (progress != lastProgress)
        {
            lastProgress = progress;
            giveUpAt = now + limit;
        }
        return now > giveUpAt;
    }

private:
    std::chrono::steady_clock::duration limit;
    std::chrono::steady_clock::time_point giveUpAt;
    long long lastProgress = 0;
};

// Dispatches messages in short slices until the condition holds, or until
// progress() (a count that rises with each step of the work) stood still for
// the hang bound. Returns whether the condition held; reports nothing.
template <typename Condition, typename Progress>
bool dispatchWhileProgressing (Condition&& condition, Progress&& progress)
{
    HangBound bound;
    while (! condition())
    {
        if (bound.expired ((long long) progress()))
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

inline void reportHang (const char* file, int line)
{
    ADD_FAILURE_AT (file, line) << "the message loop did not bring what was waited for within the hang bound of "
                                << messageLoopHangBound.count() << " s without progress";
}

// Dispatches messages in short slices until the condition holds. Returns
// whether it did; at the hang bound it fails the test at the caller's line.
template <typename Condition>
bool dispatchUntil (Condition&& condition, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (dispatchWhileProgressing (condition, [] { return 0; }))
        return true;
    reportHang (file, line);
    return false;
}

// Runs every message posted so far: async updates and change messages,
// callAsync functions, posted clicks, value and parameter notifications.
// JUCE's queue is first in, first out, so all of them run before a marker
// posted now; what they post in turn runs too, as a dispatch empties the
// queue before it returns. A timer posts only when it is due, so a wait for
// a timer polls its effect with dispatchUntil instead.
inline bool flushMessages (const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    auto markerRan = std::make_shared<std::atomic<bool>> (false); // outlives a wait that gave up
    juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
    return dispatchUntil ([&markerRan] { return markerRan->load(); }, file, line);
}

// What the work on a host's thread shares with the test: whether to stop, as
// the test has failed, and the count of its steps done.
struct HostThreadSteps
{
    bool stopRequested() const { return stop.load(); }
    void stepDone() { ++steps; }

    std::atomic<bool> stop { false }, done { false };
    std::atomic<long long> steps { 0 };
};

// Runs work on a thread of the host's own while this, the message thread,
// dispatches, as a host calls the plug-in from a thread of its own; returns
// once the work has ended. Work taking a HostThreadSteps& marks its steps, each
// of which starts the hang bound again, and stops early when asked to.
// A bound that ran out fails the test at the caller's line; the work is then
// asked to stop, and the loop goes on while the thread ends, as the host's
// thread may wait for the message thread (a MessageManagerLock, a message
// being delivered) on its way out. A thread that ends neither way is hung
// for good: the test program then ends with a failure rather than waiting
// for the test runner's time-out.
template <typename Work>
bool onHostThread (Work&& work, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    HostThreadSteps steps;
    std::thread host ([&] {
        if constexpr (std::is_invocable_v<Work&, HostThreadSteps&>)
            work (steps);
        else
            work();
        steps.done = true;
    });
    const auto ended = [&steps] { return steps.done.load(); };
    const auto progress = [&steps] { return steps.steps.load(); };
    const auto finished = dispatchWhileProgressing (ended, progress);
    if (! finished)
    {
        reportHang (file, line);
        steps.stop = true;
        if (! dispatchWhileProgressing (ended, progress))
        {
            std::fprintf (stderr, "%s:%d: the host's thread did not end after the test failed; ending the test program\n",
                          file, line);
            std::fflush (stdout);
            std::fflush (stderr);
            std::_Exit (1);
        }
    }
    host.join();
    return finished;
}

// Waits without running the message loop (as a host thread does, or a message
// thread that runs none) until the condition holds. Returns whether it did;
// false at the hang bound.
template <typename Condition>
bool waitWithoutLoopUntil (Condition&& condition)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + messageLoopHangBound;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace testing_support
