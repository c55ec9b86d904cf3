#include "core/ParameterState.h"

namespace trv
{
namespace
{
    // JUCE's state writes the changes into its tree in a member it keeps
    // private; its one public way there, copying the state, also copies the
    // whole tree (a long path is part of it: 300 us against 2 us). An explicit
    // instantiation may name a private member, and hands it over here.
    using TreeWriter = bool (juce::AudioProcessorValueTreeState::*)();
    TreeWriter jucesTreeWriter();

    template <TreeWriter member>
    struct TreeWriterAccess
    {
        friend TreeWriter jucesTreeWriter() { return member; }
    };
    template struct TreeWriterAccess<&juce::AudioProcessorValueTreeState::flushParameterValuesToValueTree>;

    // The timer is a private base of JUCE's state: a C-style cast is the one
    // way to reach it, and the assertion keeps it a plain upcast.
    juce::Timer& jucesTimer (juce::AudioProcessorValueTreeState& state)
    {
        static_assert (std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
        return (juce::Timer&) state;
    }
} // namespace

ParameterState::ParameterState (juce::AudioProcessor& processor, juce::UndoManager* undoManager, const juce::Identifier& type,
                                ParameterList parameterList)
    : juce::AudioProcessorValueTreeState (processor, undoManager)
{
    // JUCE's state starts its timer as it is built. Built on a host thread, a
    // round of that timer can reach the message thread before the timer is
    // stopped here: JUCE's timer thread counts the time it spent waiting for
    // the previous round against a timer just started, which may then be due
    // at once. Such a round writes what values there are into the tree and
    // starts the timer again, which its next round stops (below).
    jucesTimer (*this).stopTimer();

    for (auto& parameter : parameterList)
    {
        // Listeners are called last added first: this one after JUCE's, which
        // is added with the parameter.
        parameter->addListener (this);
        createAndAddParameter (std::move (parameter));
    }
    // The tree's children are made for the parameters, with every value.
    state = juce::ValueTree (type);
}

void ParameterState::timerCallback()
{
    jucesTimer (*this).stopTimer();
}

void ParameterState::writeChanges()
{
    if (changed.exchange (false))
        (this->*jucesTreeWriter())();
}

void ParameterState::setWatched (bool shouldWatch)
{
    if (! shouldWatch)
    {
        writer.stopTimer();
        return;
    }
    writeChanges();
    if (! writer.isTimerRunning())
        writer.startTimer (interval = busyInterval);
}

void ParameterState::watchedRound()
{
    const bool wrote = changed.load();
    writeChanges();
    interval = wrote ? busyInterval : juce::jlimit (quickestIdleInterval, slowestInterval, interval + slowingStep);
    writer.startTimer (interval);
}
} // namespace trv
