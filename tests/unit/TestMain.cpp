#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "LoggerTestSupport.h"

#include <cstdlib>
#include <cstring>

// JUCE's message manager and GUI support live for the whole run, as they do
// for the plug-in inside a host.
int main (int argc, char** argv)
{
    // Tests of log rotation across processes run this program again.
    if (argc == 3 && std::strcmp (argv[1], testing_support::secondLoggerOption) == 0)
        return testing_support::runSecondLogger (argv[2]);

    ::testing::InitGoogleTest (&argc, argv);

    // Editors ask the download server for the newest version; under test they
    // ask a folder that holds no answer, so no test reaches the network.
    const auto noServer = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("travulon-no-download-server");
    ::setenv ("TRAVULON_DOWNLOAD_BASE", (juce::URL (noServer).toString (false) + "/").toRawUTF8(), 0);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
