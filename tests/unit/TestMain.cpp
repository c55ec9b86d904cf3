#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "LoggerTestSupport.h"
#include "ProcessEndChild.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

// JUCE's message manager and GUI support live for the whole run, as they do
// for the plug-in inside a host.
int main (int argc, char** argv)
{
    // Tests of log rotation across processes run this program again.
    if (argc == 3 && std::strcmp (argv[1], testing_support::secondLoggerOption) == 0)
        return testing_support::runSecondLogger (argv[2]);
    // Tests of a process that ends while the plug-in works run it again too.
    if (argc >= 2 && std::strcmp (argv[1], testing_support::processEndChildOption) == 0)
        return testing_support::runProcessEndChild (argc, argv);

    ::testing::InitGoogleTest (&argc, argv);

    // Editors ask the download server for the newest version; under test they
    // ask a folder that holds no answer, so no test reaches the network.
    const auto noServer = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("travulon-no-download-server");
    ::setenv ("TRAVULON_DOWNLOAD_BASE", (juce::URL (noServer).toString (false) + "/").toRawUTF8(), 0);

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

    // JUCE's timer thread posts the rounds of the plug-in's timers while a
    // test holds the message thread (an offline render there, as a host may
    // do), and posts again when a round has not run 300 ms later. What it
    // posted runs here, as a host's message loop would run it, before JUCE
    // deletes the queue: left there, it would be deleted with nothing to
    // order that after the timer thread's post. A round that runs tells the
    // timer thread so, and it posts no more while no timer runs (the
    // plug-in's are stopped with their instances); a second marker runs what
    // it posted before it heard.
    for (int round = 0; round < 2; ++round)
    {
        auto markerRan = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
        for (int slice = 0; slice < 12000 && ! markerRan->load(); ++slice)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return result;
}
