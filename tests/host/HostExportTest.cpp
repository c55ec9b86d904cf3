// Exports through the built bundle in the orders hosts begin them: without a
// preparation, and right after a restore that arrives on a thread other than
// the plug-in's message thread. An export starts from silence and from the
// restored project either way.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostPlugin.h"

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Blocks of noise (or silence) through a prepared plug-in: every output
// sample, and the loudest of the last block.
struct Render
{
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 11 };
    std::vector<float> samples;
    float peak = 0.0f;

    explicit Render (juce::AudioPluginInstance& p)
        : plugin (p), buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize)
    {
    }

    void blocks (int count, bool noise = true)
    {
        for (int b = 0; b < count; ++b)
        {
            buffer.clear();
            for (int i = 0; noise && i < blockSize; ++i)
                buffer.setSample (0, i, 0.3f * (random.nextFloat() - 0.5f));
            plugin.processBlock (buffer, midi);
            peak = 0.0f;
            for (int ch = 0; ch < plugin.getTotalNumOutputChannels(); ++ch)
            {
                samples.insert (samples.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
                peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, blockSize));
            }
        }
    }
};

std::unique_ptr<juce::AudioPluginInstance> restored (const juce::MemoryBlock& state)
{
    auto plugin = host_testing::loadPlugin();
    if (plugin != nullptr)
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    return plugin;
}
} // namespace

// Ardour begins an export by switching its engine to freewheeling: the
// plug-in gets blocks marked offline with no preparation before them. The
// first of them starts from silence as after a preparation: the reverb's
// tail, which real time still plays, is gone.
TEST (HostExport, BegunWithoutAPreparationStartsFromSilence)
{
    const auto state = host_testing::stateWithReverbs ({ "Hall" }, 0.5);
    auto plugin = restored (state);
    ASSERT_NE (plugin, nullptr);
    Render render (*plugin);
    // An offline block waits for the reverb; the same spec again in real
    // time keeps what it waited for.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    render.blocks (1);
    plugin->setNonRealtime (false);
    plugin->prepareToPlay (sampleRate, blockSize);

    render.blocks (282); // three seconds
    render.blocks (1, false);
    EXPECT_GT (render.peak, 1.0e-3f) << "no reverb tail in real time";

    plugin->setNonRealtime (true);
    for (int b = 0; b < 8; ++b)
    {
        render.blocks (1, false);
        EXPECT_EQ (render.peak, 0.0f) << "offline block " << b;
    }
}

// A batch renderer without a run loop of its own restores the project on its
// own thread and renders at once: the render equals one that began after the
// restore was long done.
TEST (HostExport, StartsFromTheProjectRestoredOffTheMessageThread)
{
    const auto state = host_testing::stateWithReverbs ({ "Hall", "Submarine" }, 0.5);
    const auto renderOffline = [] (juce::AudioPluginInstance& plugin) {
        plugin.setNonRealtime (true);
        plugin.prepareToPlay (sampleRate, blockSize);
        Render render (plugin);
        render.blocks (40);
        return render.samples;
    };

    auto waited = restored (state);
    ASSERT_NE (waited, nullptr);
    const auto expected = renderOffline (*waited);

    auto batch = host_testing::loadPlugin();
    ASSERT_NE (batch, nullptr);
    std::vector<float> rendered;
    host_testing::onOtherThread ([&] {
        batch->setStateInformation (state.getData(), (int) state.getSize());
        rendered = renderOffline (*batch);
    });
    ASSERT_EQ (rendered.size(), expected.size());
    for (size_t i = 0; i < rendered.size(); ++i)
        ASSERT_EQ (rendered[i], expected[i]) << "sample " << i;
}
