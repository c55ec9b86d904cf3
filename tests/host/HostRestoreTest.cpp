// Opening a project through the built bundle: the values a restore brings are
// no edits of the user's. A host that hears of an edit marks the project
// modified (and, writing automation, writes it), so a project would ask to be
// saved as soon as it was opened.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostPlugin.h"

#include <atomic>
#include <thread>

namespace
{
// What the host hears of the hosted instance's parameters. JUCE's host turns
// the plug-in's beginEdit and endEdit into gestures of the hosted parameter
// and its performEdit into a change of the parameter's value. The values of a
// restore reach the host within its setState call, on the thread that makes
// it, where the host reads them back from the plug-in: a change on any other
// thread, or after the call, is an edit. (A host thread's call holds the
// host's message thread, where the plug-in applies what it defers, until it
// returns.)
struct HostEdits final : juce::AudioProcessorParameter::Listener
{
    void setState (const juce::MemoryBlock& state)
    {
        settingState = std::this_thread::get_id();
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        settingState = std::thread::id();
    }

    explicit HostEdits (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~HostEdits() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override
    {
        if (std::this_thread::get_id() != settingState.load())
            ++changes;
    }

    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioPluginInstance& plugin;
    std::atomic<std::thread::id> settingState {};
    std::atomic<int> changes { 0 }, gestures { 0 };
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}
} // namespace

// A project whose left-right position and output gain are not the defaults,
// opened on the host's message thread (inside the host's setState, as JUCE's
// host makes that thread the plug-in's message thread too) and on another
// host thread, whose restore the plug-in applies later on its message thread.
TEST (HostRestore, OpeningAProjectOnAnyThreadSendsTheHostNoEdit)
{
    const auto fresh = [] {
        auto plugin = host_testing::loadPlugin();
        juce::MemoryBlock state;
        if (plugin != nullptr)
            plugin->getStateInformation (state);
        return state;
    }();
    const auto project = host_testing::withPluginDocument (fresh, [] (juce::XmlElement& document) {
        for (auto* parameter : document.getChildWithTagNameIterator ("PARAM"))
        {
            if (parameter->getStringAttribute ("id") == "left-right")
                parameter->setAttribute ("value", 0.3);
            if (parameter->getStringAttribute ("id") == "output_gain")
                parameter->setAttribute ("value", 0.5);
        }
    });
    ASSERT_FALSE (project.isEmpty());

    for (const bool onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "restored on a host thread" : "restored on the message thread");
        auto plugin = host_testing::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        auto* leftRight = parameterNamed (*plugin, "X");
        auto* outputGain = parameterNamed (*plugin, "Out");
        ASSERT_NE (leftRight, nullptr);
        ASSERT_NE (outputGain, nullptr);

        HostEdits edits (*plugin);
        if (onHostThread)
            host_testing::onOtherThread ([&] { edits.setState (project); });
        else
            edits.setState (project);

        // The host's next save, on its message thread, comes after whatever
        // restore the plug-in still had to apply there; the loop then runs
        // what the plug-in has told the host meanwhile.
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (edits.changes.load(), 0);
        EXPECT_EQ (edits.gestures.load(), 0);
        EXPECT_FLOAT_EQ (leftRight->getValue(), 0.65f); // 0.3 on -1 to 1
        EXPECT_FLOAT_EQ (outputGain->getValue(), 0.5f);
    }
}
