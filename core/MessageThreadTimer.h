#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <utility>

namespace trv
{
// A timer that any thread may switch on and off, while it starts, stops and
// runs on the message thread only: JUCE's timer writes its period unlocked
// where its timer thread reads it under a lock, so a host that prepares the
// plug-in on a thread of its own must not start it there. A switch off the
// message thread takes effect when the message thread gets to it; the latest
// switch wins.
class MessageThreadTimer : private juce::Timer, private juce::AsyncUpdater
{
public:
    MessageThreadTimer (int frequencyHz, std::function<void()> work) : hz (frequencyHz), callback (std::move (work)) {}

    ~MessageThreadTimer() override
    {
        cancelPendingUpdate();
        stopTimer();
    }

    void setRunning (bool shouldRun)
    {
        wanted.store (shouldRun);
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            cancelPendingUpdate();
            handleAsyncUpdate();
        }
        else
        {
            triggerAsyncUpdate();
        }
    }

private:
    void handleAsyncUpdate() override
    {
        if (! wanted.load())
            stopTimer();
        else if (! isTimerRunning())
            startTimerHz (hz);
    }

    void timerCallback() override { callback(); }

    const int hz;
    std::function<void()> callback;
    std::atomic<bool> wanted { false };
};
} // namespace trv
