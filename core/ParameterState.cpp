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
} // namespace

ParameterState::ParameterState (juce::AudioProcessor& processor, juce::UndoManager* undoManager, const juce::Identifier& type,
                                ParameterList parameterList)
    : juce::AudioProcessorValueTreeState (processor, undoManager)
{
    // The timer is a private base of JUCE's state: a C-style cast is the one
    // way to reach it, and the assertion keeps it a plain upcast. From here on
    // a round of it that a host thread's construction met comes to the
    // override above, which does nothing and starts nothing.
    static_assert (std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
    ((juce::Timer&) *this).stopTimer();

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
