#pragma once

#include "core/MessageThreadSide.h"

#include <atomic>
#include <functional>
#include <utility>

namespace trv
{
// A timer that any thread may switch on and off, and delete, while it starts,
// stops and runs on the message thread only: JUCE's timer writes its period
// unlocked where its timer thread reads it under a lock, so a host that
// prepares the plug-in on a thread of its own must not start it there. A
// switch off the message thread takes effect when the message thread gets to
// it; the latest switch wins. Once stop() or the destructor has returned,
// the work does not run again.
class MessageThreadTimer
{
public:
    MessageThreadTimer (int frequencyHz, std::function<void()> work)
        : hz (frequencyHz), side ([this] { followSwitch(); }, std::move (work))
    {
    }

    void setRunning (bool shouldRun)
    {
        wanted.store (shouldRun);
        if (juce::MessageManager::existsAndIsCurrentThread())
            followSwitch();
        else
            side.triggerUpdate();
    }

    // Any thread: the work runs no more; a round under way is waited for.
    void stop() { side.stop(); }

private:
    void followSwitch()
    {
        if (! wanted.load())
            side.stopTimer();
        else if (! side.isTimerRunning())
            side.startTimerHz (hz);
    }

    const int hz;
    std::atomic<bool> wanted { false };
    MessageThreadSide side;
};
} // namespace trv
