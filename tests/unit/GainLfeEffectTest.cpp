/*
 * Checks the two effects that set a level: one scales the samples it processes, the other writes
 * the engine's LFE gain and lets the block through unchanged. Both read their decibels from a
 * curve that runs downwards, where value 0 is 0 dB and value 1 is -80 dB. The blocks going in hold
 * ones, so an output sample is the applied gain itself.
 */
#include <gtest/gtest.h>

#include "FakeEffectEngine.h"
#include "MessageLoopSupport.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"

using namespace trv;

namespace
{
AudioSpec specAt (double rate)
{
    tsy::dsp::SpeakerLayout in, out;
    tsy::dsp::buildSpeakerLayout (in, juce::AudioChannelSet::mono());
    tsy::dsp::buildSpeakerLayout (out, juce::AudioChannelSet::create5point1());
    return AudioSpec (rate, 100, in, out);
}

// The mapping has a stored value but no points, so that value holds along the whole curve and the
// modulator's position does not matter.
juce::ValueTree effectWithCurveValue (const char* type, const char* mapping, double curveValue)
{
    juce::ValueTree effect ("Effect", { { "Type", type }, { "Modulator", 1 } });
    effect.appendChild ({ "mapping", { { "name", mapping }, { "value", curveValue } } }, nullptr);
    return effect;
}

// The effect works in place on one channel, and its ramp carries over: a second call goes on where
// the first ended.
std::vector<float> processOnes (ModulatedEffect& effect, int numSamples)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, numSamples);
    juce::dsp::AudioBlock<float> block (buffer);
    effect.process (block);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
}

struct Fixture
{
    FakeEffectEngine engine;
    EffectRenderer renderer { engine, nullptr };
};
} // namespace

TEST (GainEffect, FadesInThenPlaysTheMappedLevel)
{
    Fixture f;
    GainEffect<float> gain (f.renderer, juce::ValueTree ("Effect", { { "Type", "Gain" } }), nullptr);
    EXPECT_EQ (gain.getName(), "Gain");
    EXPECT_EQ (gain.getModulation (0).getStartText(), "-80 dB");
    gain.prepare (specAt (1000.0)); // ramp of 50 samples

    // The fade starts from silence and adds 1/50 per sample: 0.02 at index 0, 25/50 = 0.5 at index
    // 24, full level at index 49.
    const auto out = processOnes (gain, 100);
    EXPECT_FLOAT_EQ (out[0], 0.02f);
    EXPECT_FLOAT_EQ (out[24], 0.5f);
    EXPECT_FLOAT_EQ (out[49], 1.0f);
    EXPECT_FLOAT_EQ (out[99], 1.0f); // no points: curve value 0 is 0 dB
}

TEST (GainEffect, CurveValueOneIsMinusEightyDecibelsAndBypassLeavesTheBlock)
{
    Fixture f;
    auto state = effectWithCurveValue ("Gain", "Gain", 1.0);
    GainEffect<float> gain (f.renderer, state, nullptr);
    gain.prepare (specAt (1000.0));
    // This call uses up the 50-sample fade, so the next one shows the settled gain, 10^(-80/20) =
    // 1e-4.
    processOnes (gain, 100);
    EXPECT_FLOAT_EQ (processOnes (gain, 10)[9], 1.0e-4f);

    state.setProperty ("bypassed", true, nullptr);
    testing_support::flushMessages();
    EXPECT_EQ (processOnes (gain, 10), std::vector<float> (10, 1.0f));
}

TEST (LfeEffect, SetsTheLfeLevelEvenWhenBypassedAndSilencesItOnlyWhenLeavingTheChain)
{
    Fixture f;
    {
        LfeEffect<float> lfe (f.renderer, juce::ValueTree ("Effect", { { "Type", "LFE" }, { "bypassed", true } }), nullptr);
        EXPECT_TRUE (lfe.isBypassed());
        EXPECT_EQ (lfe.getModulation (0).getStartText(), "-80 dB");
        EXPECT_EQ (lfe.getModulation (0).getEndText(), "0 dB");

        EXPECT_EQ (processOnes (lfe, 16), std::vector<float> (16, 1.0f));
        EXPECT_FLOAT_EQ (f.engine.lfeGain.load(), 1.0e-4f); // no points: -80 dB

        LfeEffect<float> loud (f.renderer, effectWithCurveValue ("LFE", "LFE", 0.0), nullptr);
        processOnes (loud, 16);
        EXPECT_FLOAT_EQ (f.engine.lfeGain.load(), 1.0f);
    }
    // Destroying an effect (an editor's model, say) leaves the running level alone.
    EXPECT_FLOAT_EQ (f.engine.lfeGain.load(), 1.0f);

    // The level is still 1 here, so the 0 below can only come from removedFromChain().
    LfeEffect<float> leaving (f.renderer, juce::ValueTree ("Effect", { { "Type", "LFE" } }), nullptr);
    leaving.removedFromChain();
    EXPECT_EQ (f.engine.lfeGain.load(), 0.0f);
}

TEST (LevelEffects, DecibelTexts)
{
    Fixture f;
    GainEffect<float> gain (f.renderer, juce::ValueTree ("Effect"), nullptr);
    const auto text = gain.getValueToStringFunc (0);
    ASSERT_TRUE (text);
    // Both -12.5 and 2.5 lose their half towards zero, and -0.4 gives 0 without a minus sign.
    for (auto [value, expected] : { std::pair { -12.5, "-12 dB" }, { -12.4, "-12 dB" }, { 2.5, "2 dB" }, { -0.4, "0 dB" }, { -80.0, "-80 dB" } })
        EXPECT_EQ (text (value), expected) << value;
}
