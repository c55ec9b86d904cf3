// Reverbs as hosts drive the plug-in: exports rendered offline right after a
// restore or a prepare, playback across activations, projects whose impulse
// files are missing, and restores, removals and deletions while the reverbs'
// loaders are busy. What is heard must not depend on how fast a loader was,
// and no host call may wait for one.

#include <gtest/gtest.h>

#include "HostileInput.h"
#include "ReverbSettling.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "dsp/BackgroundDisposer.h"
#include "dsp/ReverbEffect.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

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
// within each block.
std::vector<float> render (trv::TravulonProcessor& p, int blocks, int size = blockSize, bool noise = false)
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
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + size);
    }
    return out;
}

// The loudest output sample of the blocks from `first` on, of a render.
float loudestFrom (trv::TravulonProcessor& p, const std::vector<float>& rendered, int first, int size = blockSize)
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

// Holds every reverb loader that reaches one stage until released.
class HeldLoaders
{
public:
    using Stage = trv::ConvolutionReverb::LoaderStage;

    explicit HeldLoaders (Stage stage)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            holdAt = stage;
            held = 0;
        }
        trv::ConvolutionReverb::setLoaderHook (&hook);
    }

    ~HeldLoaders()
    {
        release();
        trv::ConvolutionReverb::setLoaderHook (nullptr);
    }

    // Whether `count` loaders are held, after a hang bound at most.
    bool waitUntilHeld (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (60), [count] { return held >= count; });
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            holdAt.reset();
        }
        changed.notify_all();
    }

private:
    static void hook (Stage stage)
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (holdAt != stage)
            return;
        ++held;
        changed.notify_all();
        changed.wait (lock, [stage] { return holdAt != stage; });
    }

    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::optional<Stage> holdAt;
    static inline int held = 0;
};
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
        p.prepareToPlay (sampleRate, blockSize);
        auto rendered = render (p, blocks, blockSize, true);
        // The wet part, all there is of an all-wet reverb, comes after the
        // convolution's latency of 1024 samples.
        EXPECT_GT (loudestFrom (p, rendered, 2), 1.0e-3f);
        return rendered;
    };
    const auto first = exportOnce();
    EXPECT_TRUE (sameSamples (first, exportOnce()));

    trv::TravulonProcessor live;
    restore (live, state);
    live.prepareToPlay (sampleRate, blockSize);
    ASSERT_TRUE (waitForLoaders (live));
    EXPECT_TRUE (sameSamples (first, render (live, blocks, blockSize, true)));
}

// A reverb playing its response keeps it through every preparation: one with
// the same spec (an export starting, or a host re-activating) leaves the
// ringing engine alone, and one with a new spec has the response built for it
// before it returns.
TEST (ReverbHostOrder, APlayingResponseSurvivesEveryPrepare)
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.engine.renderer.loadEffects (reverbChain ({ "Hall" }));
    ASSERT_TRUE (waitForLoaders (p));
    render (p, 8, blockSize, true);

    p.setNonRealtime (true);
    p.prepareToPlay (sampleRate, blockSize);
    const auto afterSamePrepare = render (p, 1);
    EXPECT_GT (loudestFrom (p, afterSamePrepare, 0), 1.0e-3f) << "the tail stopped";

    p.setNonRealtime (false);
    p.prepareToPlay (44100.0, 256);
    const auto afterNewSpec = render (p, 12, 256);
    EXPECT_GT (loudestFrom (p, afterNewSpec, 4, 256), 1.0e-3f) << "no wet part after a new spec";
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
    p.prepareToPlay (sampleRate, blockSize);
    ASSERT_TRUE (waitForLoaders (p));
    render (p, 12); // the input gain of a new instance fades in
    const auto rendered = render (p, 6);
    // Half dry through each of the two reverbs: a quarter of the impulse at
    // its sample, spread over the speakers, and nothing after it.
    const auto firstBlock = (size_t) blockSize * (size_t) p.getTotalNumOutputChannels();
    float atImpulse = 0.0f, after = 0.0f;
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        auto& loudest = i < firstBlock && i % (size_t) blockSize == 0 ? atImpulse : after;
        loudest = std::max (loudest, std::abs (rendered[i]));
    }
    EXPECT_GT (atImpulse, 0.0f);
    EXPECT_EQ (after, 0.0f);
}

// Loaders held inside a decode, then inside a preparation of the convolution:
// restoring over their reverbs, removing one through the live tree and
// deleting the instance all return, and the loaders end once let go.
TEST (ReverbHostOrder, RestoreRemovalAndDeletionNeverWaitForALoaderThread)
{
    testing_support::TemporaryHome home;
    const auto state = stateWith (reverbChain ({ "Hall", "Courtyard", "Hallway", "Submarine" }));

    for (const auto stage : { HeldLoaders::Stage::decode, HeldLoaders::Stage::prepare })
    {
        SCOPED_TRACE (stage == HeldLoaders::Stage::decode ? "held in a decode" : "held in a preparation");
        HeldLoaders held (stage);
        auto p = std::make_unique<trv::TravulonProcessor>();
        p->prepareToPlay (sampleRate, blockSize);
        {
            testing_support::Watchdog dog (30.0, [] { return std::string ("a host call while the loaders are held"); });
            restore (*p, state);
            ASSERT_TRUE (held.waitUntilHeld (4));
            render (*p, 2);

            restore (*p, state);
            ASSERT_TRUE (held.waitUntilHeld (8));
            render (*p, 2);

            auto chain = p->engine.renderer.getTree();
            chain.removeChild (1, nullptr);
            render (*p, 2);
            EXPECT_EQ (testing_support::reverbsIn (*p).size(), 3u);

            p.reset();
        }
        held.release();
        testing_support::Watchdog dog (30.0, [] { return std::string ("loaders let go"); });
        trv::BackgroundDisposer::shared().waitUntilIdle();
    }
}
