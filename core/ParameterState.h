#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/MessageThreadSide.h"

#include <atomic>
#include <type_traits>

namespace trv
{
// JUCE's parameter state, for an instance that any thread may build and
// delete.
//
// JUCE's state writes the parameters' changes into its tree on a timer of its
// own, started where the state is built and stopped where it is deleted. A
// round of that timer on the message thread calls the tree's listeners, while
// the thread that builds or deletes the instance adds and removes them, and a
// round the message thread has already picked up runs on after a stop from
// another thread, through the deleted state. So that timer is stopped as soon
// as the state is built, and the writing is done at the same pace by one that
// any thread may stop and delete: the instance starts it once everything that
// listens to the tree is built and stops it before that is taken apart.
class ParameterState : public juce::AudioProcessorValueTreeState, private juce::AudioProcessorParameter::Listener
{
public:
    ParameterState (juce::AudioProcessor& processor, juce::UndoManager* undoManager, const juce::Identifier& type,
                    ParameterLayout layout)
        : juce::AudioProcessorValueTreeState (processor, undoManager, type, std::move (layout))
    {
        jucesTimer().stopTimer();

        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
        // The tree holds every value from the start (copying the state is
        // JUCE's one public way to have it written, under its lock).
        copyState();
    }

    ~ParameterState() override
    {
        writer.stop();
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Any thread, once everything that listens to the tree is built: from then
    // on the message thread writes the parameters' changes into the tree.
    void startWriting()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            startWriterTimer();
        else
            writer.triggerUpdate();
    }

    // Any thread, before anything that listens to the tree is taken apart: the
    // message thread writes no more; a round under way there is waited for.
    void stopWriting() { writer.stop(); }

private:
    // JUCE's pace: soon after a change, and ever less often while nothing
    // changes, so that an idle instance seldom has a message in the queue.
    static constexpr int busyInterval = 20, quickestIdleInterval = 50, slowestInterval = 500, slowingStep = 20;

    // The timer is a private base of JUCE's state: a C-style cast is the one
    // way to reach it, and the assertion keeps it a plain upcast.
    juce::Timer& jucesTimer()
    {
        static_assert (std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
        return (juce::Timer&) *this;
    }

    // On the thread that changed the value, the audio thread among them.
    void parameterValueChanged (int, float) override { changed.store (true); }
    void parameterGestureChanged (int, bool) override {}

    // Message thread.
    void startWriterTimer()
    {
        if (interval == 0)
            writer.startTimer (interval = busyInterval);
    }

    void writeChanges()
    {
        const bool wrote = changed.exchange (false);
        if (wrote)
        {
            // JUCE's own round writes them, under the lock that saves take and
            // without copying the state (a long path is part of it). It starts
            // JUCE's timer again, which is stopped here at once, before the
            // message thread could run it.
            jucesTimer().timerCallback();
            jucesTimer().stopTimer();
        }
        interval = wrote ? busyInterval : juce::jlimit (quickestIdleInterval, slowestInterval, interval + slowingStep);
        writer.startTimer (interval);
    }

    std::atomic<bool> changed { false };
    int interval = 0; // message thread; 0 until the timer starts
    MessageThreadSide writer { [this] { startWriterTimer(); }, [this] { writeChanges(); } };
};
} // namespace trv
