// A process that ends while the plug-in works: a host returns from main or
// calls exit right after it restored projects, while the message thread
// applies what the restores handed over and the reverbs' workers read and
// build, whether or not it deleted its instances first. Exit destroys the
// process's static objects then, and nothing of the plug-in may run on
// through them: every such process ends normally.

#include <gtest/gtest.h>

#include "ChildRuns.h"
#include "ProcessEndChild.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "dsp/ConvolutionReverb.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> engineBuildBegun { false };

void noteEngineBuilds (trv::ConvolutionReverb::LoaderStage stage)
{
    if (stage == trv::ConvolutionReverb::LoaderStage::build)
        engineBuildBegun = true;
}

// Waits on the calling thread until a worker has begun to build an engine,
// under a hang bound; false when none did.
bool waitForAnEngineBuild()
{
    for (int slice = 0; slice < 60000 && ! engineBuildBegun.load(); ++slice)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return engineBuildBegun.load();
}
} // namespace

namespace testing_support
{
// The child: four prepared instances; a host thread restores each of them to
// the project in the file (a chain of four reverbs), waits until a worker
// builds an engine when so asked, and after the delay either ends the process
// itself (exit), deleting the instances first when so asked, or lets the
// message thread delete them and return from main ("return"). The message
// thread (this one) runs its loop meanwhile. Status 3: the child failed
// before it got to its end.
int runProcessEndChild (int argc, char** argv)
{
    if (argc != 7)
        return 3;
    const juce::File stateFile (argv[2]);
    const std::string ending (argv[3]), instancesAtEnd (argv[4]), from (argv[5]);
    const auto delay = std::chrono::microseconds (std::atoll (argv[6]));

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock state;
    if (! stateFile.loadFileAsData (state))
        return 3;
    trv::ConvolutionReverb::setLoaderHook (noteEngineBuilds);

    std::vector<std::unique_ptr<trv::TravulonProcessor>> instances;
    for (int i = 0; i < 4; ++i)
    {
        instances.push_back (std::make_unique<trv::TravulonProcessor>());
        instances.back()->prepareToPlay (48000.0, 512);
    }

    std::atomic<bool> hostDone { false }, failed { false };
    std::thread host ([&] {
        for (auto& instance : instances)
            instance->setStateInformation (state.getData(), (int) state.getSize());
        if (from == "build" && ! waitForAnEngineBuild())
            failed = true;
        std::this_thread::sleep_for (delay);
        if (ending == "exit" && ! failed)
        {
            if (instancesAtEnd == "deleted")
                instances.clear();
            std::exit (0);
        }
        hostDone = true;
    });

    while (! hostDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    host.join();
    if (failed)
        return 3;
    instances.clear();
    return 0;
}
} // namespace testing_support

// Processes that end 0 to 3 ms after their host thread's restores returned,
// or after a reverb began to build its engine: by exit on the host thread
// while the message thread runs, with the instances alive or deleted, or by
// a return from main once the message thread deleted them. Four run at once,
// as on a busy machine.
TEST (ProcessEnd, AProcessThatEndsWhileThePluginWorksEndsNormally)
{
    testing_support::TemporaryHome home;

    juce::ValueTree chain ("Renderer");
    for (const auto* impulse : { "Hall", "Submarine", "Courtyard", "Hallway" })
    {
        juce::ValueTree reverb ("Effect");
        reverb.setProperty ("Type", "Reverb", nullptr);
        reverb.setProperty ("impulse", impulse, nullptr);
        chain.appendChild (reverb, nullptr);
    }
    juce::MemoryBlock state;
    {
        trv::TravulonProcessor source;
        source.engine.renderer.loadEffects (chain);
        source.getStateInformation (state);
    }
    const auto stateFile = home.getFolder().getChildFile ("project.state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    struct Case
    {
        const char* ending;
        const char* instances;
        const char* from;
    };
    const Case cases[] = {
        { "exit", "alive", "restore" },
        { "exit", "alive", "build" },
        { "exit", "deleted", "build" },
        { "return", "deleted", "build" },
    };
    const int runsPerCase = testing_support::childRunsPerCase (30);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("ends by ") + c.ending + ", instances " + c.instances + ", from the " + c.from);
        const auto ends = testing_support::runChildren (runsPerCase, 4, [&] (int run) {
            return std::vector<std::string> { testing_support::processEndChildOption, stateFile.getFullPathName().toStdString(),
                                              c.ending, c.instances, c.from, std::to_string ((run % 4) * 1000) };
        });
        EXPECT_TRUE (testing_support::allEndedNormally (ends));
    }
}
