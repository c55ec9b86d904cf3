#include <gtest/gtest.h>

#include "NonFiniteInjector.h"
#include "core/TravulonProcessor.h"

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
