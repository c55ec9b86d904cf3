#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Waits on the message loop that end when what is waited for has happened,
// not after a time a busy machine may overrun. They give up only at a hang
// bound far beyond any stall, and then fail the test at the caller's line.
namespace testing_support
{
constexpr std::chrono::seconds messageLoopHangBound { 60 };

// Dispatches messages in short slices until the condition holds. Returns
// whether it did; at the hang bound it fails the test at the caller's line.
template <typename Condition>
bool dispatchUntil (Condition&& condition, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    const auto giveUpAt = std::chrono::steady_clock::now() + messageLoopHangBound;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
        {
            ADD_FAILURE_AT (file, line) << "the message loop did not bring what was waited for within the hang bound of "
                                        << messageLoopHangBound.count() << " s";
            return false;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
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
