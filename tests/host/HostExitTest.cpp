// A host that ends its process right after it restored projects on a thread
// of its own: the plug-in's message thread (the host's, whose run loop JUCE's
// hosting gives the plug-in; in a host without one, a thread of the
// plug-in's) is applying what the restores handed over, and the reverbs'
// workers read and build, when exit destroys the static objects of the
// process. A batch renderer that exits after its
// render, or a host that quits, must find its process ending normally,
// whether or not it deleted its instances.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostPlugin.h"
#include "unit/ChildRuns.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace host_testing
{
// The child: four prepared instances of the bundle, restored on a host thread
// to the project in the file (four reverbs each). After the delay, the host
// thread ends the process while the message thread runs the host's loop,
// where the plug-in runs its messages; or the message thread deletes the
// instances and ends it. Status 3: it failed before its end.
int runExitChild (int argc, char** argv)
{
    if (argc != 5)
        return 3;
    const juce::File stateFile (argv[2]);
    const bool deleteInstances = std::string (argv[3]) == "deleted";
    const auto delay = std::chrono::microseconds (std::atoll (argv[4]));

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock state;
    if (! stateFile.loadFileAsData (state))
        return 3;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 4; ++i)
    {
        auto instance = loadPlugin();
        if (instance == nullptr)
            return 3;
        instance->prepareToPlay (48000.0, 512);
        instances.push_back (std::move (instance));
    }

    std::atomic<bool> restored { false };
    std::thread host ([&] {
        for (auto& instance : instances)
            instance->setStateInformation (state.getData(), (int) state.getSize());
        std::this_thread::sleep_for (delay);
        if (! deleteInstances)
            std::exit (0);
        restored = true;
    });
    while (! restored.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    host.join();
    instances.clear();
    std::exit (0);
}
} // namespace host_testing

// A hundred such processes, 0 to 3 ms from the restores to the exit, four
// at a time as on a busy machine.
TEST (HostExit, AHostThatEndsItsProcessRightAfterRestoresOnAHostThreadEndsNormally)
{
    const auto state = host_testing::stateWithReverbs ({ "Hall", "Submarine", "Courtyard", "Hallway" }, 0.5);
    ASSERT_GT (state.getSize(), 0u);
    const juce::TemporaryFile file (".state");
    ASSERT_TRUE (file.getFile().replaceWithData (state.getData(), state.getSize()));

    const int runs = testing_support::childRunsPerCase (50);
    for (const char* instances : { "alive", "deleted" })
    {
        SCOPED_TRACE (std::string ("instances ") + instances + " at the exit");
        const auto ends = testing_support::runChildren (runs, 4, [&] (int run) {
            return std::vector<std::string> { host_testing::exitChildOption, file.getFile().getFullPathName().toStdString(), instances,
                                              std::to_string ((run % 4) * 1000) };
        });
        EXPECT_TRUE (testing_support::allEndedNormally (ends));
    }
}
