#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager and GUI support live for the whole run, as they do
// for the plug-in inside a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
