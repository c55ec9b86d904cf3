// Reverbs as hosts drive the plug-in: exports rendered offline right after a
// restore or a prepare, playback across activations, projects whose impulse
// files are missing, and restores, removals and deletions while the reverbs'
// loaders are busy. What is heard must not depend on how fast a loader was,
// and no host call may wait for one.

#include <gtest/gtest.h>

#include "HostileInput.h"
#include "MessageLoopSupport.h"
#include "ReverbSettling.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "dsp/BackgroundDisposer.h"
#include "dsp/ReverbEngine.h"
#include "dsp/WorkerThreads.h"
#include "dsp/ReverbEffect.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

// A chain of reverbs, one per impulse name, each all wet (a "Mix" curve value
// of 0) unless a mix curve value is given.
juce::ValueTree reverbChain (const juce::StringArray& impulses, double mixCurveValue = 0.0)
{
    juce::ValueTree chain ("Renderer");
    for (const auto& impulse : impulses)
    {
        juce::ValueTree reverb ("Effect");
        reverb.setProperty ("Type", "Reverb", nullptr);
        reverb.setProperty ("impulse", impulse, nullptr);
        juce::ValueTree mix ("mapping");
        mix.setProperty ("name", "Mix", nullptr);
        mix.setProperty ("value", mixCurveValue, nullptr);
        reverb.appendChild (mix, nullptr);
        chain.appendChild (reverb, nullptr);
    }
    return chain;
}

juce::MemoryBlock stateWith (const juce::ValueTree& chain)
{
    trv::TravulonProcessor source;
    source.engine.renderer.loadEffects (chain);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

void restore (trv::TravulonProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

bool waitForLoaders (trv::TravulonProcessor& p)
{
    for (auto* reverb : testing_support::reverbsIn (p))
        if (! testing_support::waitForLoader (reverb->getReverb()))
            return false;
    return true;
}

// Renders blocks back to back, the first starting with an impulse (or every
// one holding noise), and returns every output sample, channel by channel
// within each block. beforeEachBlock stands for what a host's wrapper does
// before it hands a block over.
std::vector<float> render (trv::TravulonProcessor& p, int blocks, int size = hostBlock, bool noise = false,
                           const std::function<void()>& beforeEachBlock = {})
{
    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), size);
    juce::MidiBuffer midi;
    juce::Random random (7);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < size; ++i)
            buffer.setSample (0, i, noise ? 0.2f * (random.nextFloat() - 0.5f) : (b == 0 && i == 0 ? 0.5f : 0.0f));
        if (beforeEachBlock)
            beforeEachBlock();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + size);
    }
    return out;
}

// The loudest output sample of the blocks from `first` on, of a render.
float loudestFrom (trv::TravulonProcessor& p, const std::vector<float>& rendered, int first, int size = hostBlock)
{
    float loudest = 0.0f;
    const auto start = (size_t) first * (size_t) size * (size_t) p.getTotalNumOutputChannels();
    for (size_t i = start; i < rendered.size(); ++i)
        loudest = std::max (loudest, std::abs (rendered[i]));
    return loudest;
}

::testing::AssertionResult sameSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " samples against " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " against " << b[i];
    return ::testing::AssertionSuccess();
}

using testing_support::HeldLoaders;

// The loudest output sample of blocks of silence.
float loudestOfSilence (trv::TravulonProcessor& p, int blocks, int size, const std::function<void()>& beforeEachBlock = {})
{
    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), size);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        if (beforeEachBlock)
            beforeEachBlock();
        p.processBlock (buffer, midi);
        loudest = std::max (loudest, buffer.getMagnitude (0, size));
    }
    return loudest;
}

// An instance that played a restored state in real time for a while, from
// blocks of noise or of silence; the source has glided to its place then.
std::unique_ptr<trv::TravulonProcessor> played (const juce::MemoryBlock& state, int blocks, bool noise)
{
    auto p = std::make_unique<trv::TravulonProcessor>();
    restore (*p, state);
    p->prepareToPlay (hostRate, hostBlock);
    if (! waitForLoaders (*p))
        ADD_FAILURE() << "the reverbs' workers did not finish";
    if (noise)
        render (*p, blocks, hostBlock, true);
    else
        loudestOfSilence (*p, blocks, hostBlock);
    return p;
}

// What a host does to export: release, go offline, prepare.
void startExport (trv::TravulonProcessor& p, double rate, int size)
{
    p.releaseResources();
    p.setNonRealtime (true);
    p.prepareToPlay (rate, size);
}

// Runs fn on a thread of the host's own while the message loop goes on, as a
// host calls the plug-in from its audio-preparation or render thread.
void onHostThread (const std::function<void()>& fn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    testing_support::onHostThread (fn, file, line);
}
} // namespace

// The host's order for an export: restore, offline, prepare, then blocks back
// to back. The reverb is heard from the first block, two exports are the same
// to the sample, and both equal a real-time render made after the loads.
TEST (ReverbHostOrder, ExportsOfARestoredProjectHoldTheReverbFromTheStartAndAreAlikeThread)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall" }));
    constexpr int blocks = 12;

    const auto exportOnce = [&state] {
        trv::TravulonProcessor p;
        restore (p, state);
        p.setNonRealtime (true);
        p.prepareToPlay (hostRate, hostBlock);
        auto rendered = render (p, blocks, hostBlock, true);
        // The wet part, all there is of an all-wet reverb, comes after the
        // convolution's latency of 1024 samples.
        EXPECT_GT (loudestFrom (p, rendered, 2), 1.0e-3f);
        return rendered;
    };
    const auto first = exportOnce();
    EXPECT_TRUE (sameSamples (first, exportOnce()));

    trv::TravulonProcessor live;
    restore (live, state);
    live.prepareToPlay (hostRate, hostBlock);
    ASSERT_TRUE (waitForLoaders (live));
    EXPECT_TRUE (sameSamples (first, render (live, blocks, hostBlock, true)));
}

// Whatever played before, every preparation starts the reverbs from silence
// with the response they play: after playback, silence renders as silence,
// and an export equals that of an instance that had played silence as long,
// at the same spec, at a new block size and at a new rate.
TEST (ReverbHostOrder, EveryPrepareStartsFromSilenceSoExportsDoNotDependOnWhatPlayedBefore)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall", "Submarine" }));
    struct Spec
    {
        double rate;
        int size;
    };
    for (const auto spec : { Spec { hostRate, hostBlock }, Spec { hostRate, 256 }, Spec { 44100.0, hostBlock } })
    {
        SCOPED_TRACE (juce::String (spec.rate) + " Hz, blocks of " + juce::String (spec.size));
        std::vector<float> exports[2];
        for (const bool noise : { true, false })
        {
            auto p = played (state, 94, noise); // a second
            startExport (*p, spec.rate, spec.size);
            EXPECT_EQ (loudestOfSilence (*p, 8, spec.size), 0.0f) << (noise ? "after noise" : "after silence");
            p->prepareToPlay (spec.rate, spec.size);
            exports[noise ? 0 : 1] = render (*p, 24, spec.size);
        }
        EXPECT_TRUE (sameSamples (exports[0], exports[1]));
    }
}

// Every output channel of a render, each in the order of time, whatever the
// blocks it was rendered in.
std::vector<std::vector<float>> channelsOf (trv::TravulonProcessor& p, const std::vector<float>& rendered, int size)
{
    const auto channels = (size_t) p.getTotalNumOutputChannels();
    std::vector<std::vector<float>> result (channels);
    for (size_t at = 0; at < rendered.size(); at += (size_t) size)
        result[(at / (size_t) size) % channels].insert (result[(at / (size_t) size) % channels].end(),
                                                        rendered.begin() + (std::ptrdiff_t) at,
                                                        rendered.begin() + (std::ptrdiff_t) (at + (size_t) size));
    return result;
}

// A bounce or a track freeze: the host prepares for long blocks in real-time
// mode and renders the range at once, far faster than real time. It is the
// export of the same range: the reverb is not dropped while an engine is
// rebuilt for the new block size, and its wet part comes 1024 samples after
// the dry one, as at every block size.
TEST (ReverbHostOrder, ABounceInLongBlocksInRealTimeModeEqualsTheExport)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall" })); // all wet
    constexpr int length = 12 * 8192; // two seconds, in whole blocks of every size
    auto exported = played (state, 282, true);
    startExport (*exported, hostRate, hostBlock);
    const auto expected = channelsOf (*exported, render (*exported, length / hostBlock), hostBlock);

    for (const int size : { 2048, 8192 })
    {
        SCOPED_TRACE ("bounced in blocks of " + std::to_string (size));
        auto p = played (state, 282, true); // three seconds at 512
        p->prepareToPlay (hostRate, size);
        const auto bounced = channelsOf (*p, render (*p, length / size, size), size);
        for (size_t ch = 0; ch < bounced.size(); ++ch)
            EXPECT_TRUE (sameSamples (bounced[ch], expected[ch])) << "channel " << ch;

        size_t firstHeard = bounced[0].size();
        for (const auto& channel : bounced)
            for (size_t i = 0; i < channel.size(); ++i)
                if (channel[i] != 0.0f)
                {
                    firstHeard = std::min (firstHeard, i);
                    break;
                }
        EXPECT_EQ (firstHeard, (size_t) trv::ReverbEngine::latency);
    }
}

// A host that stops playing right after the user picked another response, and
// exports once the worker is done: the export plays the new response from its
// first block, as that of an instance that played it all along does.
TEST (ReverbHostOrder, AnExportRightAfterAnImpulseChangePlaysTheNewResponse)
{
    testing_support::TemporaryHome home;
    auto changed = played (stateWith (reverbChain ({ "Submarine" })), 40, true);
    changed->engine.renderer.getTree().getChild (0).setProperty ("impulse", "Hall", nullptr);
    ASSERT_TRUE (waitForLoaders (*changed));
    startExport (*changed, hostRate, hostBlock);

    auto hall = played (stateWith (reverbChain ({ "Hall" })), 40, true);
    startExport (*hall, hostRate, hostBlock);
    EXPECT_TRUE (sameSamples (render (*changed, 24), render (*hall, 24)));
}

// Every block size shares the engine: a prepare for one builds nothing and
// plays at once. A new rate has the engines built off the host's thread: in
// real time the wet part is silent until they are in place, then comes in.
TEST (ReverbHostOrder, ANewBlockSizeRebuildsNothingAndANewRateComesInOnceBuilt)
{
    testing_support::TemporaryHome home;
    HeldLoaders counted (std::nullopt);
    trv::TravulonProcessor p;
    restore (p, stateWith (reverbChain ({ "Hall", "Submarine" })));
    p.prepareToPlay (hostRate, hostBlock);
    ASSERT_TRUE (waitForLoaders (p));
    const auto builds = counted.buildsStarted();
    EXPECT_EQ (builds, 2);

    for (const int size : { 256, 1024, 64, 2048, 8192, hostBlock })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (size));
        p.prepareToPlay (hostRate, size);
        for (auto* reverb : testing_support::reverbsIn (p))
            EXPECT_FALSE (reverb->getReverb().isLoading());
        const auto rendered = render (p, juce::jmax (2, 8192 / size), size, true);
        EXPECT_GT (loudestFrom (p, rendered, juce::jmax (1, 4096 / size), size), 1.0e-3f) << "no wet part";
        EXPECT_EQ (counted.buildsStarted(), builds);
    }

    HeldLoaders held (HeldLoaders::Stage::build);
    p.prepareToPlay (44100.0, hostBlock);
    ASSERT_TRUE (held.waitUntilHeld (2));
    EXPECT_EQ (loudestFrom (p, render (p, 8, hostBlock, true), 0), 0.0f) << "a wet part without an engine";
    held.release();
    EXPECT_TRUE (testing_support::playUntil ([&p] { return loudestFrom (p, render (p, 1, hostBlock, true), 0) > 1.0e-3f; }, [] {}));
}

// The worker hands a response over without the renderer's lock, which the
// audio thread holds for every block.
TEST (ReverbHostOrder, AResponseIsHandedOverWithoutTheRenderersLock)
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor p;
    restore (p, stateWith (reverbChain ({ "Hall" })));
    p.prepareToPlay (hostRate, hostBlock);
    ASSERT_TRUE (waitForLoaders (p));
    render (p, 4, hostBlock, true);
    {
        const juce::ScopedLock asAnAudioThreadInABlock (p.engine.renderer.getProcessLock());
        p.engine.renderer.getTree().getChild (0).setProperty ("impulse", "Submarine", nullptr);
        EXPECT_TRUE (waitForLoaders (p));
    }
    auto* reverb = testing_support::reverbsIn (p).front();
    const auto hallSize = reverb->getReverb().getCurrentImpulseSize();
    EXPECT_TRUE (testing_support::settleReverb (reverb->getReverb(), [&p] { render (p, 1); }, hallSize));
}

// An offline block waits for the reverbs' work in progress only, and the host
// ends the wait by releasing the plug-in or going back to real time; after a
// release, no block waits until the next preparation.
TEST (ReverbHostOrder, OfflineBlocksWaitOnlyForWorkInProgressAndTheHostCanEndTheWaitThread)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall" }));
    {
        trv::TravulonProcessor p;
        restore (p, state);
        p.setNonRealtime (true);
        p.prepareToPlay (0.0, hostBlock); // no rate to build for
        ASSERT_TRUE (waitForLoaders (p));
        testing_support::Watchdog dog (30.0, [] { return std::string ("an offline block without a rate"); });
        render (p, 2);
    }

    HeldLoaders held (HeldLoaders::Stage::decode);
    for (const bool release : { true, false })
    {
        SCOPED_TRACE (release ? "released" : "back to real time");
        trv::TravulonProcessor p;
        p.setNonRealtime (true);
        p.prepareToPlay (hostRate, hostBlock);
        restore (p, state);
        std::atomic<bool> rendered { false };
        std::thread audio ([&] {
            render (p, 1);
            rendered = true;
        });
        {
            testing_support::Watchdog dog (30.0, [] { return std::string ("an offline block waiting for a held worker"); });
            while (! rendered.load())
            {
                if (release)
                    p.releaseResources();
                else
                    p.setNonRealtime (false);
                juce::Thread::sleep (5);
            }
        }
        audio.join();
    }

    // Until the next preparation the release holds: a block that begins
    // after it, however soon, does not wait for the held worker at all.
    trv::TravulonProcessor p;
    p.setNonRealtime (true);
    p.prepareToPlay (hostRate, hostBlock);
    restore (p, state);
    ASSERT_FALSE (p.engine.renderer.getPendingWork()->isDone()) << "the held worker is pending";
    p.releaseResources();
    std::atomic<bool> rendered { false };
    std::thread audio ([&] {
        render (p, 1);
        rendered = true;
    });
    EXPECT_TRUE (testing_support::dispatchUntil ([&rendered] { return rendered.load(); })) << "a block after the release";
    held.release();
    audio.join();
}

// A project opened where its impulse files are missing: its reverbs play no
// wet part, rather than the input again after the convolution's latency.
TEST (ReverbHostOrder, AReverbWithoutAResponsePlaysNoWetPart)
{
    testing_support::TemporaryHome home;
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-response.wav");
    const auto state = stateWith (reverbChain ({ missing.getFullPathName(), missing.getFullPathName() }, 0.5));

    trv::TravulonProcessor p;
    restore (p, state);
    p.prepareToPlay (hostRate, hostBlock);
    ASSERT_TRUE (waitForLoaders (p));
    render (p, 12); // the input gain of a new instance fades in
    const auto rendered = render (p, 6);
    // Half dry through each of the two reverbs: a quarter of the impulse at
    // its sample, spread over the speakers, and nothing after it.
    const auto firstBlock = (size_t) hostBlock * (size_t) p.getTotalNumOutputChannels();
    float atImpulse = 0.0f, after = 0.0f;
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        auto& loudest = i < firstBlock && i % (size_t) hostBlock == 0 ? atImpulse : after;
        loudest = std::max (loudest, std::abs (rendered[i]));
    }
    EXPECT_GT (atImpulse, 0.0f);
    EXPECT_EQ (after, 0.0f);
}

// Workers held inside a decode, then inside a build: restoring over their
// reverbs, preparing at a new rate, removing one and adding one through the
// live tree and deleting the instance all return, and the workers end once
// let go.
TEST (ReverbHostOrder, RestoreRemovalAndDeletionNeverWaitForALoaderThread)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall", "Courtyard", "Hallway", "Submarine" }));

    for (const auto stage : { HeldLoaders::Stage::decode, HeldLoaders::Stage::build })
    {
        SCOPED_TRACE (stage == HeldLoaders::Stage::decode ? "held in a decode" : "held in a build");
        HeldLoaders held (stage);
        auto p = std::make_unique<trv::TravulonProcessor>();
        p->prepareToPlay (hostRate, hostBlock);
        {
            testing_support::Watchdog dog (30.0, [] { return std::string ("a host call while the loaders are held"); });
            restore (*p, state);
            ASSERT_TRUE (held.waitUntilHeld (4));
            render (*p, 2);

            restore (*p, state);
            ASSERT_TRUE (held.waitUntilHeld (8));
            render (*p, 2);

            p->prepareToPlay (44100.0, 256);
            render (*p, 2, 256);

            auto chain = p->engine.renderer.getTree();
            chain.removeChild (1, nullptr);
            render (*p, 2, 256);
            EXPECT_EQ (testing_support::reverbsIn (*p).size(), 3u);

            chain.appendChild (reverbChain ({ "Hall" }).getChild (0).createCopy(), nullptr);
            render (*p, 2, 256);
            EXPECT_EQ (testing_support::reverbsIn (*p).size(), 4u);

            p.reset();
        }
        held.release();
        EXPECT_TRUE (trv::WorkerThreads::waitUntilNoneRuns (30000)) << "workers let go";
    }
}

// A worker stuck in a read (a file on a mount that stopped answering) costs
// its own thread only: deleting the instances frees every other reverb's
// engines and workers at once, and the wait for the workers at the end of
// the process is bounded; the stuck one returns once its read does.
TEST (ReverbHostOrder, AStuckReadHoldsNothingButItsOwnThread)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall", "Courtyard", "Hallway", "Submarine" }));
    std::vector<std::unique_ptr<trv::TravulonProcessor>> instances;
    for (int i = 0; i < 3; ++i)
        instances.push_back (played (state, 2, false));
    EXPECT_GE (trv::ReverbEngine::getLiveCount(), 12);

    HeldLoaders stuck (HeldLoaders::Stage::decode);
    instances[1]->engine.renderer.getTree().getChild (2).setProperty ("impulse", "Hall", nullptr);
    ASSERT_TRUE (stuck.waitUntilHeld (1));
    {
        testing_support::Watchdog dog (30.0, [] { return std::string ("deleting instances while a worker is stuck"); });
        instances.clear();
        trv::BackgroundDisposer::shared().waitUntilIdle();
    }
    EXPECT_EQ (trv::ReverbEngine::getLiveCount(), 0);
    EXPECT_TRUE (testing_support::playUntil ([] { return trv::WorkerThreads::running() == 1; }, [] {}));

    {
        testing_support::Watchdog dog (30.0, [] { return std::string ("the wait for the workers at the end"); });
        EXPECT_FALSE (trv::WorkerThreads::stopAll (200));
    }
    EXPECT_EQ (trv::WorkerThreads::running(), 1);
    stuck.release();
    EXPECT_TRUE (trv::WorkerThreads::waitUntilNoneRuns (30000));
}

// Reverbs tried out by adding and removing them while audio plays: once the
// audio thread lets them go, their engines and workers are freed within the
// housekeeping's round, without another edit.
TEST (ReverbHostOrder, RemovedReverbsAreFreedWithoutAnotherEditThread)
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor p;
    p.prepareToPlay (hostRate, hostBlock);
    auto chain = p.engine.renderer.getTree();
    chain.removeAllChildren (nullptr);
    const auto blockOnAudioThread = [&p] { std::thread ([&p] { render (p, 1); }).join(); };
    blockOnAudioThread();
    ASSERT_TRUE (testing_support::dispatchUntil ([] { return trv::ReverbEngine::getLiveCount() == 0; }));
    const int workersBefore = trv::WorkerThreads::running();

    const auto added = reverbChain ({ "Hall", "Courtyard", "Hallway", "Submarine" });
    for (const auto& reverb : added)
    {
        chain.appendChild (reverb.createCopy(), nullptr);
        blockOnAudioThread();
    }
    ASSERT_TRUE (waitForLoaders (p));
    EXPECT_EQ (trv::WorkerThreads::running(), workersBefore + 4);

    while (chain.getNumChildren() > 0)
        chain.removeChild (0, nullptr);
    blockOnAudioThread();
    EXPECT_TRUE (testing_support::dispatchUntil ([&] {
        return trv::ReverbEngine::getLiveCount() == 0 && trv::WorkerThreads::running() == workersBefore;
    }));
    p.releaseResources();
}

// Hosts that make the plug-in forget what it played without preparing it:
// Ardour begins an export by switching its engine to freewheeling, which
// JUCE's VST3 wrapper passes on as the offline mode with every block, and the
// wrapper calls reset when the host stops processing. The next block starts
// from silence, as after a preparation, in every effect that remembers (delay
// line, filter, shelf, reverbs), while the source stays where it glided to:
// after loud playback silence renders as exactly zero, and the export that
// follows equals that of an instance that played silence as long, reverb
// tails included (the offline mode said again does not reset again).
TEST (ReverbHostOrder, AHostThatDoesNotPrepareStillStartsTheNextBlockFromSilence)
{
    testing_support::TemporaryHome home;
    auto chain = trv::TravulonProcessor().engine.renderer.getTree().createCopy();
    juce::ValueTree filter ("Effect");
    filter.setProperty ("Type", "Filter", nullptr);
    chain.appendChild (filter, nullptr);
    for (const auto& reverb : reverbChain ({ "Hall", "Submarine" }, 0.5))
        chain.appendChild (reverb.createCopy(), nullptr);
    const auto state = stateWith (chain);

    for (const bool switchedOffline : { true, false })
    {
        SCOPED_TRACE (switchedOffline ? "switched to offline" : "reset");
        std::vector<float> exports[2];
        for (const bool noise : { true, false })
        {
            auto p = played (state, 282, noise); // three seconds
            // JUCE's VST3 wrapper tells the offline mode before every block.
            std::function<void()> beforeEachBlock;
            if (switchedOffline)
                beforeEachBlock = [&p] { p->setNonRealtime (true); };
            else
                p->reset();
            EXPECT_EQ (loudestOfSilence (*p, 8, hostBlock, beforeEachBlock), 0.0f) << (noise ? "after noise" : "after silence");
            exports[noise ? 0 : 1] = render (*p, 24, hostBlock, false, beforeEachBlock);
            EXPECT_GT (loudestFrom (*p, exports[noise ? 0 : 1], 2), 1.0e-4f) << "no reverb tail";
        }
        EXPECT_TRUE (sameSamples (exports[0], exports[1]));
    }
}

// A batch renderer without a run loop of its own: the restore arrives on the
// host's thread, is handed to the message thread, and the render begins at
// once, on that host thread or on the message thread itself, or on the host's
// thread while no message loop runs at all. No offline block renders before
// the restored project is in place: the render equals one made after the
// restore and its reverbs had long been done.
TEST (ReverbHostOrder, AnOfflineRenderRightAfterARestoreOffTheMessageThreadRendersTheRestoredProject)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall", "Submarine" }, 0.5));
    const auto renderOffline = [] (trv::TravulonProcessor& p) {
        p.setNonRealtime (true);
        p.prepareToPlay (hostRate, hostBlock);
        return render (p, 40, hostBlock, true);
    };

    trv::TravulonProcessor waited;
    restore (waited, state);
    ASSERT_TRUE (waitForLoaders (waited));
    const auto expected = renderOffline (waited);

    {
        SCOPED_TRACE ("rendered on the host's thread");
        trv::TravulonProcessor batch;
        std::vector<float> rendered;
        onHostThread ([&] {
            restore (batch, state);
            rendered = renderOffline (batch);
        });
        EXPECT_TRUE (sameSamples (expected, rendered));
    }
    {
        SCOPED_TRACE ("rendered on the host's thread with no message loop running");
        trv::TravulonProcessor batch;
        std::vector<float> rendered;
        std::thread ([&] {
            restore (batch, state);
            rendered = renderOffline (batch);
        }).join();
        EXPECT_TRUE (sameSamples (expected, rendered));
        testing_support::flushMessages();
    }
    {
        // An open editor listens to the trees a restore replaces: the message
        // thread, whose loop the editor needs anyway, applies the restore.
        SCOPED_TRACE ("rendered on the host's thread with the editor open");
        struct ThreadOfChanges : juce::ValueTree::Listener
        {
            void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { check(); }
            void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { check(); }
            void check() { offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread(); }
            bool offMessageThread = false;
        } changes;
        trv::TravulonProcessor batch;
        const std::unique_ptr<juce::AudioProcessorEditor> editor (batch.createEditor());
        auto chain = batch.engine.renderer.getTree();
        chain.addListener (&changes);
        std::vector<float> rendered;
        std::atomic<bool> restored { false }, done { false };
        std::thread host ([&] {
            restore (batch, state);
            restored = true;
            rendered = renderOffline (batch);
            done = true;
        });
        // The render's first block comes while the message thread is away
        // from its loop, as it may be in a busy host.
        EXPECT_TRUE (testing_support::waitWithoutLoopUntil ([&] { return restored.load(); }));
        juce::Thread::sleep (100);
        EXPECT_TRUE (testing_support::dispatchUntil ([&] { return done.load(); }));
        host.join();
        chain.removeListener (&changes);
        EXPECT_TRUE (sameSamples (expected, rendered));
        EXPECT_FALSE (changes.offMessageThread);
    }
    {
        SCOPED_TRACE ("rendered on the message thread");
        trv::TravulonProcessor batch;
        std::thread ([&] { restore (batch, state); }).join();
        testing_support::Watchdog dog (60.0, [] { return std::string ("an offline render on the message thread"); });
        EXPECT_TRUE (sameSamples (expected, renderOffline (batch)));
    }
}

// A host that prepares and releases the plug-in on a thread of its own while
// the message thread runs: the housekeeping still destroys what the audio
// thread let go, and its timer is switched on the message thread only, where
// JUCE's timers may be (the thread sanitizer checks that).
TEST (ReverbHostOrder, HousekeepingFollowsPreparationsOnAHostThread)
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor p;
    restore (p, stateWith (reverbChain ({ "Hall" })));
    onHostThread ([&p] {
        p.prepareToPlay (hostRate, hostBlock);
        render (p, 2);
    });
    ASSERT_TRUE (waitForLoaders (p));

    auto chain = p.engine.renderer.getTree();
    chain.removeAllChildren (nullptr);
    onHostThread ([&p] { render (p, 1); });
    EXPECT_TRUE (testing_support::dispatchUntil ([] { return trv::ReverbEngine::getLiveCount() == 0; }));

    // Preparations again while the timer runs, as for new block sizes, with
    // time between them for its rounds on the message thread.
    onHostThread ([&p] {
        for (const int size : { 256, 1024, hostBlock })
        {
            p.prepareToPlay (hostRate, size);
            render (p, 2, size);
            juce::Thread::sleep (50);
        }
        p.releaseResources();
    });
    EXPECT_TRUE (testing_support::flushMessages());
}
