#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/MessageThreadSide.h"
#include "core/ParameterLayout.h"

#include <atomic>
#include <type_traits>

namespace trv
{
// JUCE's parameter state, for an instance that any thread may build and
// delete, and that leaves the message queue alone while nobody looks at it.
//
// JUCE's state writes the parameters' changes into its tree on a timer of its
// own, started where the state is built and stopped where it is deleted. A
// round of that timer on the message thread calls the tree's listeners, while
// the thread that builds or deletes the instance adds and removes them, and a
// round the message thread has already picked up runs on after a stop from
// another thread, through the deleted state, and starts the timer again. So
// that timer is stopped as soon as JUCE's part of the state is built, before
// any parameter is in it, and its rounds do nothing here from then on.
//
// The changes are written instead where they are looked at: at once when the
// editor's panel opens and then at JUCE's pace while it is shown, in every
// round of the housekeeping while the instance is prepared, and by every copy
// of the state (saves, presets). In between nothing of this is queued: a host that
// deletes its last instance may free the run loop that would deliver it.
class ParameterState : public juce::AudioProcessorValueTreeState, private juce::AudioProcessorParameter::Listener
{
public:
    ParameterState (juce::AudioProcessor& processor, juce::UndoManager* undoManager, const juce::Identifier& type,
                    ParameterList parameterList);

    ~ParameterState() override
    {
        writer.stop();
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Message thread: writes the changes that the tree has not caught up with.
    void writeChanges();

    // Message thread: while watched (the editor's panel is shown), the
    // changes are written soon after they are made.
    void setWatched (bool shouldWatch);

    // Any thread, before anything that listens to the tree is taken apart: the
    // message thread writes no more; a round under way there is waited for.
    void stopWriting() { writer.stop(); }

private:
    // JUCE's pace: soon after a change, and ever less often while nothing
    // changes.
    static constexpr int busyInterval = 20, quickestIdleInterval = 50, slowestInterval = 500, slowingStep = 20;

    // JUCE's own timer: a round of it that met a host thread building the
    // instance may have started it again, and the next one stops it.
    void timerCallback() override;

    // On the thread that changed the value, the audio thread among them,
    // after JUCE's state has taken the change.
    void parameterValueChanged (int, float) override { changed.store (true); }
    void parameterGestureChanged (int, bool) override {}

    void watchedRound();

    std::atomic<bool> changed { false };
    int interval = busyInterval; // message thread
    MessageThreadSide writer { {}, [this] { watchedRound(); } };
};
} // namespace trv
