/*
 * Loads the built bundle through JUCE's VST3 hosting and checks the least a host relies on: that
 * the bundle is there, what it says of itself, the order of its parameters, and that a tone comes
 * out as finite, audible sound. Each test loads its own instance, and the audio test prepares it
 * before the first block and releases it after the last.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostPlugin.h"

#include <cmath>

using host_testing::bundle;
using host_testing::loadPlugin;

TEST (PluginBundle, LoadsThroughVst3Hosting)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();

    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Travulon");
    EXPECT_EQ (description.manufacturerName, "Brenlow");
    EXPECT_EQ (description.version, "0.9.0");
    EXPECT_EQ (plugin->getName(), "Travulon");
}

TEST (PluginBundle, ProcessesAudioThroughTheLoadedPlugin)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 12);
    // The host also sees the bypass parameter that JUCE's VST3 client adds after ours.
    const char* names[] = { "Mode", "Scale", "Pan-Box", "Center", "Speed Limit", "X", "Y", "Z", "Walk",
                            "Auto walk", "Walk speed", "In", "Out" };
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 13);
    // The position counts as well as the name, so reordering the parameters fails here.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (params[i]->getName (64), names[i]) << i;

    constexpr int blockSize = 512;
    plugin->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (12, blockSize);
    juce::MidiBuffer midi;
    float outputEnergy = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        // The sample index runs on over the blocks, with block 1 starting at 512, so the tone is
        // continuous.
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.25f * std::sin (0.05f * static_cast<float> (block * blockSize + i)));
        plugin->processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << " " << i;
        // RMS levels are never negative, so the channels cannot cancel each other in the sum and
        // one sounding output is enough.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            outputEnergy += buffer.getRMSLevel (ch, 0, blockSize);
    }
    EXPECT_GT (outputEnergy, 0.0f);
    plugin->releaseResources();
}
