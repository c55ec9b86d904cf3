#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
juce::File bundle()
{
    return juce::File (TRAVULON_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    if (found.isEmpty())
        return {};

    description = *found[0];
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
} // namespace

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
