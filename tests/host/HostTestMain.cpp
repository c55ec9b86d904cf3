#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// JUCE's message manager and GUI support live for the whole run, as they do
// for the plug-in inside a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Editors ask the download server for the newest version; under test they
    // ask a folder that holds no answer, so no test reaches the network.
    const auto noServer = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("travulon-no-download-server");
    ::setenv ("TRAVULON_DOWNLOAD_BASE", (juce::URL (noServer).toString (false) + "/").toRawUTF8(), 0);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
