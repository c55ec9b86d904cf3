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
#include "dsp/ProcessEnd.h"

#include <unistd.h>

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

// What the first worker to build an engine does before it builds: nothing
// more; work on until a second and a half after the process began to end,
// longer than the end waits for a thread that makes no progress, as a worker
// on a busy core can be that far from its next check; or wait for good, as
// one in a read of a dead mount would.
enum class FirstBuild
{
    plain,
    slow,
    stuck
};
std::atomic<FirstBuild> firstBuild { FirstBuild::plain };
std::atomic<bool> slowBuildWorks { false };

void noteEngineBuilds (trv::ConvolutionReverb::LoaderStage stage)
{
    if (stage != trv::ConvolutionReverb::LoaderStage::build || engineBuildBegun.exchange (true))
        return;
    if (firstBuild == FirstBuild::slow)
    {
        slowBuildWorks = true;
        while (! trv::ProcessEnd::hasBegun())
        {
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
        while (std::chrono::steady_clock::now() < until)
        {
        }
        slowBuildWorks = false;
    }
    while (firstBuild == FirstBuild::stuck)
        pause();
}

// Run at exit once every static object of the program, JUCE's included, has
// been destroyed: a worker that the end left at work gets the time to run on
// into them, as it would while exit takes a busy machine's time to destroy
// them.
__attribute__ ((destructor)) void giveALeftWorkerTheTimeToRunOn()
{
    if (! slowBuildWorks.load())
        return;
    for (int slice = 0; slice < 60000 && slowBuildWorks.load(); ++slice)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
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
    if (from == "slow build")
        firstBuild = FirstBuild::slow;
    else if (from == "stuck build")
        firstBuild = FirstBuild::stuck;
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
        if (from != "restore" && ! waitForAnEngineBuild())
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
// as on a busy machine. A worker that is longer from its next check than the
// end waits for a stuck one (as on a loaded core) is waited for; one stuck
// for good (a read of a dead mount) does not keep the process from ending.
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
        int runs; // a slow or stuck worker is there in every run
    };
    const Case cases[] = {
        { "exit", "alive", "restore", 30 },
        { "exit", "alive", "build", 30 },
        { "exit", "deleted", "build", 30 },
        { "return", "deleted", "build", 30 },
        { "exit", "alive", "slow build", 4 },
        { "return", "deleted", "slow build", 4 },
        { "exit", "alive", "stuck build", 4 },
        { "return", "deleted", "stuck build", 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("ends by ") + c.ending + ", instances " + c.instances + ", from the " + c.from);
        const auto ends = testing_support::runChildren (testing_support::childRunsPerCase (c.runs), 4, [&] (int run) {
            return std::vector<std::string> { testing_support::processEndChildOption, stateFile.getFullPathName().toStdString(),
                                              c.ending, c.instances, c.from, std::to_string ((run % 4) * 1000) };
        });
        EXPECT_TRUE (testing_support::allEndedNormally (ends));
    }
}
