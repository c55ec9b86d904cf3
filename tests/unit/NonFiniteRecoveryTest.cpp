#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "NonFiniteInjector.h"
#include "core/TravulonProcessor.h"
#include "dsp/DelayEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double recoveryRate = 48000.0;
constexpr int recoveryBlock = 512;
constexpr int faultSample = 100;

// One plug-in instance with a given chain, played a block at a time with a
// mono signal, as a host plays it.
struct RecoveryPlayer
{
    explicit RecoveryPlayer (const juce::ValueTree& chain)
    {
        p.engine.renderer.registerEffect<testing_support::NonFiniteInjector>();
        p.engine.renderer.loadEffects (chain);
        // Delays of milliseconds rather than of half a second: the room's smallest scale.
        auto* scale = p.parameters.getParameter ("scale");
        scale->setValueNotifyingHost (scale->convertTo0to1 (1.0f));
        p.prepareToPlay (recoveryRate, recoveryBlock);
        const std::vector<float> silence (recoveryBlock, 0.0f);
        testing_support::settleResponses (p.engine.renderer, [&] { play (silence); }, (int) (0.3 * recoveryRate / recoveryBlock));
    }

    const juce::AudioBuffer<float>& play (const std::vector<float>& input)
    {
        buffer.clear();
        buffer.copyFrom (0, 0, input.data(), recoveryBlock);
        p.processBlock (buffer, midi);
        return buffer;
    }

    trv::TravulonProcessor p;
    juce::AudioBuffer<float> buffer { 12, recoveryBlock };
    juce::MidiBuffer midi;
};

// The input of every block: noise, with silence at the fault's place in the
// fault block and a stretch of silence after it, long enough for the tails of
// the delays and reverbs under test to pass.
struct RecoveryScript
{
    static constexpr int before = 8, fault = before, tailBlocks = (int) (1.5 * recoveryRate / recoveryBlock), after = 24;
    static constexpr int blocks = fault + 1 + tailBlocks + after;

    static bool comparedAfterTail (int block) { return block > fault + tailBlocks; }

    static std::vector<float> input (int block)
    {
        std::vector<float> samples (recoveryBlock, 0.0f);
        if (block > fault && block <= fault + tailBlocks)
            return samples;
        juce::Random random (block + 1);
        for (auto& s : samples)
            s = 0.1f * (2.0f * random.nextFloat() - 1.0f);
        if (block == fault)
            samples[faultSample] = 0.0f;
        return samples;
    }
};

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}

juce::ValueTree defaultChainWithInjector()
{
    trv::TravulonProcessor fresh;
    auto chain = fresh.engine.renderer.getTree().createCopy();
    chain.addChild (testing_support::chainOf ({ "NonFiniteInjector" }).getChild (0).createCopy(), 0, nullptr);
    return chain;
}
} // namespace

// A sample that is not finite, from the host or made inside the chain, costs
// at most the block it is heard in: the input's check replaces one from the
// host by silence before any effect hears it, and the block guard clears the
// memory of every effect that took one in. Each instance is compared with one
// that heard the same clean signal; after a fault at the input they play
// alike at once, after one inside once the tails have passed.
TEST (NonFiniteRecovery, EveryEffectKindPlaysOnAfterASampleThatIsNotFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Fault
    {
        const char* name;
        float value;
        bool inside;
    };
    const Fault faults[] = {
        { "NaN at the input", nan, false }, { "+inf at the input", inf, false }, { "-inf at the input", -inf, false },
        { "NaN inside", nan, true },        { "-inf inside", -inf, true },
    };

    struct Chain
    {
        const char* name;
        juce::ValueTree tree;
    };
    const Chain chains[] = {
        { "Delay", testing_support::chainOf ({ "NonFiniteInjector", "Delay" }) },
        { "Gain", testing_support::chainOf ({ "NonFiniteInjector", "Gain" }) },
        { "eq", testing_support::chainOf ({ "NonFiniteInjector", "eq eq=bandpass" }) },
        { "Filter", testing_support::chainOf ({ "NonFiniteInjector", "Filter filter=lowpass" }) },
        { "Reverb", testing_support::chainOf ({ "NonFiniteInjector", "Reverb impulse=Submarine" }) },
        { "LFE", testing_support::chainOf ({ "NonFiniteInjector", "LFE" }) },
        { "every kind", testing_support::chainOf ({ "NonFiniteInjector", "Delay", "Gain", "eq eq=lowshelf", "Filter filter=highpass",
                                                    "Reverb impulse=Submarine", "LFE" }) },
        { "default chain", defaultChainWithInjector() },
    };

    for (const auto& chain : chains)
    {
        // What the same chain plays when it hears only the clean signal.
        std::vector<juce::AudioBuffer<float>> expected;
        {
            RecoveryPlayer reference (chain.tree);
            for (int block = 0; block < RecoveryScript::blocks; ++block)
                expected.push_back (reference.play (RecoveryScript::input (block)));
        }
        float loudest = 0.0f;
        for (int block = RecoveryScript::fault + RecoveryScript::tailBlocks + 1; block < RecoveryScript::blocks; ++block)
            for (int ch = 0; ch < 12; ++ch)
                loudest = std::max (loudest, expected[(size_t) block].getMagnitude (ch, 0, recoveryBlock));
        ASSERT_GT (loudest, 1.0e-3f) << chain.name;

        for (const auto& fault : faults)
        {
            const auto name = juce::String (chain.name) + ", " + fault.name;
            RecoveryPlayer faulty (chain.tree);
            auto* injector = testing_support::NonFiniteInjector::find (faulty.p.engine.renderer);
            ASSERT_NE (injector, nullptr);

            float differenceAtOnce = 0.0f, differenceAfterTail = 0.0f;
            for (int block = 0; block < RecoveryScript::blocks; ++block)
            {
                auto input = RecoveryScript::input (block);
                if (block == RecoveryScript::fault)
                {
                    if (fault.inside)
                        injector->arm (fault.value, faultSample);
                    else
                        input[faultSample] = fault.value;
                }
                const auto& played = faulty.play (input);
                for (int ch = 0; ch < 12; ++ch)
                    for (int i = 0; i < recoveryBlock; ++i)
                        ASSERT_TRUE (std::isfinite (played.getSample (ch, i))) << name << ": block " << block;

                const auto difference = largestDifference (played, expected[(size_t) block]);
                differenceAtOnce = std::max (differenceAtOnce, difference);
                if (RecoveryScript::comparedAfterTail (block))
                    differenceAfterTail = std::max (differenceAfterTail, difference);
            }
            EXPECT_LT (differenceAfterTail, 1.0e-5f) << name;
            if (! fault.inside)
                EXPECT_LT (differenceAtOnce, 1.0e-5f) << name;
        }
    }
}

// Emptying a delay on the audio thread, after a value that is not finite (made
// behind it here, so that the line holds only what it heard) or when the
// delay is bypassed, costs what the blocks after it read, not what
// the line holds: at 384 kHz the line holds 3.84 million samples, and filling
// them takes longer than a block lasts. The line is emptied all the same:
// until its delay has passed, it plays silence.
TEST (NonFiniteRecovery, EmptyingADelayCostsTheBlocksThatReadItNotTheLinesLength)
{
    constexpr int block = 512, blocksAfter = 8;
    for (const double rate : { 48000.0, 384000.0 })
        for (const bool bypass : { false, true })
        {
            const auto name = juce::String (rate) + (bypass ? " Hz, bypassed" : " Hz, after a NaN inside");
            trv::TravulonProcessor p;
            p.engine.renderer.registerEffect<testing_support::NonFiniteInjector>();
            p.engine.renderer.loadEffects (testing_support::chainOf ({ "Delay", "NonFiniteInjector" }));
            p.prepareToPlay (rate, block);

            juce::AudioBuffer<float> buffer (12, block);
            juce::MidiBuffer midi;
            juce::Random random (3);
            const auto play = [&] {
                buffer.clear();
                for (int i = 0; i < block; ++i)
                    buffer.setSample (0, i, 0.1f * (2.0f * random.nextFloat() - 1.0f));
                p.processBlock (buffer, midi);
                float loudest = 0.0f;
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    loudest = std::max (loudest, buffer.getMagnitude (ch, 0, block));
                return loudest;
            };

            // Longer than the delay (two room units at 100 m, 0.58 s): the
            // line holds noise wherever its delay reads.
            float loudest = 0.0f;
            for (int i = 0; i < (int) (0.7 * rate) / block; ++i)
                loudest = play();
            ASSERT_GT (loudest, 0.0f) << name;

            const trv::DelayEffect<float>* delay = nullptr;
            for (const auto& effect : p.engine.renderer.getChain())
                if (auto* found = dynamic_cast<const trv::DelayEffect<float>*> (effect.get()))
                    delay = found;
            ASSERT_NE (delay, nullptr) << name;
            const auto silencedBefore = delay->getDelayLine().getSamplesSilenced();

            int blocksPlayed = 0;
            auto effectState = p.engine.renderer.getTree().getChild (0);
            if (bypass)
            {
                effectState.setProperty ("bypassed", true, nullptr);
                ASSERT_TRUE (testing_support::flushMessages());
                for (int i = 0; i < 4; ++i, ++blocksPlayed)
                    play();
                effectState.setProperty ("bypassed", false, nullptr);
                ASSERT_TRUE (testing_support::flushMessages());
            }
            else
            {
                testing_support::NonFiniteInjector::find (p.engine.renderer)->arm (std::numeric_limits<float>::quiet_NaN(), 9);
                EXPECT_EQ (play(), 0.0f) << name << ": the guard let the block through";
                ++blocksPlayed;
            }
            for (int i = 0; i < blocksAfter; ++i, ++blocksPlayed)
                EXPECT_EQ (play(), 0.0f) << name << ": block " << i << " after the line was emptied";

            const auto silenced = delay->getDelayLine().getSamplesSilenced() - silencedBefore;
            // At most what each block read: its own length and the
            // interpolation's three samples beyond.
            EXPECT_LE (silenced, (juce::int64) blocksPlayed * (block + 3)) << name;
        }
}
