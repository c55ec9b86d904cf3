#pragma once

#include "core/MessageThreadSide.h"

#include <functional>
#include <utility>

namespace trv
{
// A timer that any thread may switch on and off, and delete, while it runs on
// the message thread only. A switch takes effect at once, on the thread that
// makes it, without waiting for a round under way: from a switch off on, no
// round is pending or starts, and nothing of the timer is queued. Once stop() or the destructor has returned, the work does
// not run again.
class MessageThreadTimer
{
public:
    MessageThreadTimer (int frequencyHz, std::function<void()> work) : hz (frequencyHz), side ({}, std::move (work)) {}

    void setRunning (bool shouldRun)
    {
        if (shouldRun)
            side.startTimerHz (hz);
        else
            side.stopTimer();
    }

    // Any thread: the work runs no more; a round under way is waited for.
    void stop() { side.stop(); }

private:
    const int hz;
    MessageThreadSide side;
};
} // namespace trv
