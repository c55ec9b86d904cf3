// A host that runs many instances for a user allowed few threads: the
// plug-in's own threads may fail to start. Nothing may throw into the host
// then; what needs a thread does without one and makes it later.

#include <gtest/gtest.h>

#include "HostileInput.h"
#include "LogFileCapture.h"
#include "MessageLoopSupport.h"
#include "ReverbSettling.h"
#include "TemporaryHome.h"
#include "ThreadLimit.h"
#include "core/TravulonProcessor.h"
#include "dsp/BackgroundDisposer.h"
#include "dsp/WorkerThreads.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

namespace
{
// Four reverbs in a row, all wet.
juce::ValueTree fourWetReverbs()
{
    juce::ValueTree chain ("Renderer");
    for (const auto* impulse : { "Hall", "Courtyard", "Hallway", "Submarine" })
        chain.appendChild (juce::ValueTree ("Effect", { { "Type", "Reverb" }, { "impulse", impulse } },
                                            { juce::ValueTree ("mapping", { { "name", "Mix" }, { "value", 0.0 } }) }),
                           nullptr);
    return chain;
}

// A saved state whose chain is fourWetReverbs.
juce::MemoryBlock stateWithFourWetReverbs()
{
    juce::MemoryBlock state;
    trv::TravulonProcessor source;
    source.engine.renderer.loadEffects (fourWetReverbs());
    source.getStateInformation (state);
    return state;
}

// The loudest output sample of blocks of noise from the block `from` on.
float loudestOfNoise (trv::TravulonProcessor& p, int blocks, int from)
{
    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    float loudest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.2f * (random.nextFloat() - 0.5f));
        p.processBlock (buffer, midi);
        if (b >= from)
            loudest = std::max (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
    }
    return loudest;
}

// Prepares for real time, waits for the reverbs' workers and tells whether
// the reverbs play their wet part: four all-wet reverbs in a row give nothing
// but through an engine each.
bool playsItsReverbs (trv::TravulonProcessor& p)
{
    p.setNonRealtime (false);
    p.prepareToPlay (48000.0, 512);
    for (auto* reverb : testing_support::reverbsIn (p))
        if (! testing_support::waitForLoader (reverb->getReverb()))
            return false;
    // The four convolutions' latency is 8 blocks.
    return loudestOfNoise (p, 12, 8) > 0.0f;
}
} // namespace

// Instances created, restored, edited, played and deleted while no thread,
// or only a few, can be made. No exception leaves the plug-in, a reverb
// without a worker plays no wet part and holds up no offline block, and
// every worker that did start ends with its instance. Once threads can be
// made again, the next preparation gives each reverb its worker, and a new
// instance plays its reverbs.
TEST (ProcessLimit, ReverbsWithoutAWorkerPlayDryHoldUpNothingAndRecover)
{
    if (! testing_support::ScopedThreadLimit::isEnforced())
        GTEST_SKIP() << "this build cannot limit threads";
    testing_support::TemporaryHome home;
    const auto state = stateWithFourWetReverbs();
    ASSERT_TRUE (trv::WorkerThreads::waitUntilNoneRuns (30000)) << "the source's workers";
    const int workersBefore = trv::WorkerThreads::running();
    const auto workersBack = [workersBefore] {
        return testing_support::playUntil ([workersBefore] { return trv::WorkerThreads::running() == workersBefore; }, [] {});
    };
    // Made before any limit: it needs a thread.
    testing_support::Watchdog dog (60.0, [] { return std::string ("an instance without threads"); });

    for (const int allowed : { 0, 2 })
    {
        SCOPED_TRACE ("threads allowed: " + std::to_string (allowed));
        std::unique_ptr<trv::TravulonProcessor> kept;
        {
            testing_support::ScopedThreadLimit limit (allowed);
            for (const bool keep : { false, true })
            {
                auto p = std::make_unique<trv::TravulonProcessor>();
                p->setStateInformation (state.getData(), (int) state.getSize());
                auto chain = p->engine.renderer.getTree();
                chain.removeChild (0, nullptr);
                chain.appendChild (fourWetReverbs().getChild (0).createCopy(), nullptr);
                p->setNonRealtime (true);
                p->prepareToPlay (48000.0, 512);
                EXPECT_LE (trv::WorkerThreads::running() - workersBefore, allowed);
                if (allowed == 0)
                {
                    ASSERT_TRUE (p->engine.renderer.getPendingWork()->isDone()) << "an offline block would wait for no worker";
                    EXPECT_EQ (loudestOfNoise (*p, 16, 0), 0.0f) << "a wet part without a worker";
                }
                else
                {
                    EXPECT_TRUE (std::isfinite (loudestOfNoise (*p, 16, 0)));
                }
                if (keep)
                    kept = std::move (p);
            }
            EXPECT_GT (limit.refused(), 0);
        }
        EXPECT_TRUE (playsItsReverbs (*kept)) << "the reverbs did not get their workers back";
        kept.reset();
        EXPECT_TRUE (workersBack());
    }

    trv::TravulonProcessor later;
    later.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (playsItsReverbs (later));
}

// Reverbs restored and prepared while no thread can be made, and left
// prepared: each tries again on its own, at most once a retry period, logging
// its failure once however long it lasts. Once threads can be made again,
// without a new preparation, what they were asked counts as work in progress,
// which an offline render waits for, and real time plays them once they are
// ready.
TEST (ProcessLimit, ReverbsThatGotNoThreadPlayOnceThreadsAreFreeWithoutANewPreparation)
{
    if (! testing_support::ScopedThreadLimit::isEnforced())
        GTEST_SKIP() << "this build cannot limit threads";
    testing_support::TemporaryHome home;
    const auto state = stateWithFourWetReverbs();
    constexpr int reverbs = 4;

    for (const bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        ASSERT_TRUE (trv::WorkerThreads::waitUntilNoneRuns (30000));
        trv::TravulonProcessor p;
        const testing_support::LogFileCapture log (p);
        const auto refusalsLogged = [&log] {
            int count = 0;
            for (const auto& line : log.lines())
                count += line.contains ("no thread could be made") ? 1 : 0;
            return count;
        };
        auto& pending = *p.engine.renderer.getPendingWork();
        std::optional<testing_support::HeldLoaders> held;
        {
            testing_support::ScopedThreadLimit limit;
            p.setStateInformation (state.getData(), (int) state.getSize());
            p.setNonRealtime (false);
            p.prepareToPlay (48000.0, 512);
            ASSERT_EQ (testing_support::reverbsIn (p).size(), (size_t) reverbs);
            EXPECT_EQ (loudestOfNoise (p, 16, 0), 0.0f) << "a wet part without a worker";

            // Every reverb tries again, twice or more, while the housekeeping
            // runs and no thread can be made.
            const auto refusedBefore = limit.refused();
            const auto since = std::chrono::steady_clock::now();
            ASSERT_TRUE (testing_support::dispatchUntil ([&] { return limit.refused() >= refusedBefore + 2 * reverbs; }));
            const auto retries = limit.refused() - refusedBefore;
            const auto periods = std::chrono::duration<double> (std::chrono::steady_clock::now() - since)
                                 / trv::ConvolutionReverb::workerRetryPeriod;
            EXPECT_LE (retries, reverbs * (periods + 1.0)) << "a reverb tried again more often than once a retry period";
            EXPECT_EQ (refusalsLogged(), reverbs) << "each reverb logs its failure once for the whole streak";
            EXPECT_TRUE (pending.isDone()) << "an offline block would wait for no worker";
            held.emplace (testing_support::HeldLoaders::Stage::decode);
        }

        // Threads can be made again: each reverb gets its worker at its next
        // try, which the hook holds before it reads the response.
        const auto loading = [&p] {
            for (auto* reverb : testing_support::reverbsIn (p))
                if (! reverb->getReverb().isLoading())
                    return false;
            return true;
        };
        ASSERT_TRUE (testing_support::dispatchUntil (loading)) << "the reverbs did not try again";
        EXPECT_FALSE (pending.isDone()) << "an offline render would not wait for the reverbs' responses";
        if (offline)
        {
            p.setNonRealtime (true);
            held->release();
            // The four convolutions' latency is 8 blocks.
            EXPECT_GT (loudestOfNoise (p, 12, 8), 0.0f) << "an offline render without its reverbs";
        }
        else
        {
            held->release();
            EXPECT_TRUE (testing_support::playUntil ([&p] { return loudestOfNoise (p, 1, 0) > 0.0f; },
                                                     [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }))
                << "no wet part in real time";
        }
        EXPECT_EQ (refusalsLogged(), reverbs);
    }
}

// The process's disposer makes its thread in the constructor of a static:
// without one, it destroys what it is handed on the caller's thread, and it
// makes its thread once it can.
TEST (ProcessLimit, TheDisposerDestroysOnTheCallerUntilItCanStartItsOwn)
{
    if (! testing_support::ScopedThreadLimit::isEnforced())
        GTEST_SKIP() << "this build cannot limit threads";
    struct Noted
    {
        explicit Noted (std::thread::id& w) : where (w) {}
        ~Noted() { where = std::this_thread::get_id(); }
        std::thread::id& where;
    };
    std::thread::id where;
    std::optional<trv::BackgroundDisposer> disposer;
    {
        testing_support::ScopedThreadLimit limit;
        disposer.emplace();
        disposer->dispose (std::make_unique<Noted> (where));
        EXPECT_EQ (where, std::this_thread::get_id());
    }
    disposer->dispose (std::make_unique<Noted> (where));
    disposer->waitUntilIdle();
    EXPECT_NE (where, std::this_thread::get_id());
    EXPECT_NE (where, std::thread::id());
}

// A host that renders offline on the message thread, as a batch renderer
// does, keeps the housekeeping from running until the render ends. Reverbs
// restored while no thread can be made still try again during the render,
// at their own pace, and once threads are free the render waits for their
// responses and plays them.
TEST (ProcessLimit, ReverbsThatGotNoThreadTryAgainDuringAnOfflineRenderOnTheMessageThread)
{
    if (! testing_support::ScopedThreadLimit::isEnforced())
        GTEST_SKIP() << "this build cannot limit threads";
    testing_support::TemporaryHome home;
    const auto state = stateWithFourWetReverbs();
    ASSERT_TRUE (trv::WorkerThreads::waitUntilNoneRuns (30000));

    trv::TravulonProcessor p;
    {
        testing_support::ScopedThreadLimit limit;
        p.setStateInformation (state.getData(), (int) state.getSize());
        p.setNonRealtime (true);
        p.prepareToPlay (48000.0, 512);
        EXPECT_EQ (loudestOfNoise (p, 4, 0), 0.0f) << "a wet part without a worker";
        ASSERT_GT (limit.refused(), 0);
    }

    // Threads can be made again; the render goes on without the message loop.
    // A reverb tries again within a retry period: far fewer blocks than the
    // bound, which only a render that never gets its reverbs reaches.
    const auto bound = std::chrono::steady_clock::now() + 40 * trv::ConvolutionReverb::workerRetryPeriod;
    bool wet = false;
    while (! wet && std::chrono::steady_clock::now() < bound)
        wet = loudestOfNoise (p, 12, 8) > 0.0f;
    EXPECT_TRUE (wet) << "the reverbs never tried again during the render";
}
