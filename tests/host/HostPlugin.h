#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built bundle the way a host does.
namespace host_testing
{
inline juce::File bundle()
{
    return juce::File (TRAVULON_VST3_BUNDLE);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::PluginDescription& description, double sampleRate = 48000.0,
                                                               int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    if (found.isEmpty())
        return {};

    description = *found[0];
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::PluginDescription description;
    return loadPlugin (description);
}
} // namespace host_testing
