#include <gtest/gtest.h>

#include "EveryEffectKind.h"
#include "FakeEffectEngine.h"
#include "core/TravulonProcessor.h"
#include "dsp/DelayEffect.h"
#include "dsp/FilterEffect.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"
#include "dsp/ReverbEffect.h"
#include "dsp/ShelfEffect.h"

#include <cmath>
#include <limits>
#include <random>

// Stored curves and parameters may hold anything a file can: what reaches the
// DSP must still be finite and within its range.

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

tsy::dsp::AudioSpec makeSpec()
{
    tsy::dsp::SpeakerLayout in, out;
    tsy::dsp::buildSpeakerLayout (in, juce::AudioChannelSet::mono());
    tsy::dsp::buildSpeakerLayout (out, juce::AudioChannelSet::stereo());
    return { 48000.0, 256, std::move (in), std::move (out) };
}

juce::ValueTree pointTree (double x, double y, bool edge = false)
{
    return juce::ValueTree ("point", { { "x", x }, { "y", y }, { "edge", edge } });
}

// A point list of the shape a quick drag leaves: two points 2e-5 apart in x.
std::vector<trv::CurvePoint> nearlySharedX()
{
    return { { 0.0, 0.5, true }, { 0.5, 0.5 }, { 0.50002, 1.0 }, { 1.0, 1.0 } };
}

struct HostileCurveValues : ::testing::Test
{
    FakeEffectEngine engine;
    juce::AudioParameterFloat scale { juce::ParameterID { "scale", 1 }, "Scale", { 1.0f, 1000.0f, 1.0f }, 100.0f };
    trv::EffectRenderer renderer { engine, &scale };

    HostileCurveValues() { testing_support::registerEveryKind (renderer); }

    // Runs a quiet sine through the effect, and returns the largest output
    // magnitude, or infinity once a sample is not finite.
    float peakOf (trv::ModulatedEffect& effect)
    {
        effect.prepare (makeSpec());
        juce::AudioBuffer<float> buffer (1, 256);
        float peak = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.001f * (float) std::sin (0.05 * (block * 256 + i)));
            juce::dsp::AudioBlock<float> audio (buffer);
            effect.process (audio);
            for (int i = 0; i < 256; ++i)
            {
                const auto s = buffer.getSample (0, i);
                peak = std::isfinite (s) ? juce::jmax (peak, std::abs (s)) : std::numeric_limits<float>::infinity();
            }
        }
        return peak;
    }
};
} // namespace

TEST_F (HostileCurveValues, EveryKindStaysFiniteAndBoundedWhateverItsMappingsHold)
{
    // Effect tree properties and the names of its mappings.
    const std::vector<std::pair<juce::NamedValueSet, std::vector<const char*>>> kinds {
        { { { "Type", "Gain" } }, { "Gain" } },
        { { { "Type", "LFE" } }, { "LFE" } },
        { { { "Type", "Delay" } }, { "T" } },
        { { { "Type", "eq" }, { "eq", "lowshelf" } }, { "Gain", "Freq", "Q" } },
        { { { "Type", "eq" }, { "eq", "highshelf" } }, { "Gain", "Freq", "Q" } },
        { { { "Type", "eq" }, { "eq", "bandpass" } }, { "Gain", "Freq", "Q" } },
        { { { "Type", "Filter" }, { "filter", "lowpass" } }, { "Freq", "Res" } },
        { { { "Type", "Filter" }, { "filter", "highpass" } }, { "Freq", "Res" } },
        { { { "Type", "Reverb" }, { "impulse", "none" } }, { "Mix" } },
    };
    const double constants[] = { notANumber, infinity, -infinity, -1.0, 2.0, -1e6, 1e6, -1e308, 1e308 };

    for (const auto& [properties, mappings] : kinds)
        for (const auto* name : mappings)
        {
            // The curve's constant, and a curve whose points nearly share an x.
            std::vector<juce::ValueTree> shapes;
            for (const auto value : constants)
                shapes.push_back (juce::ValueTree ("mapping", { { "name", name }, { "value", value } }));
            juce::ValueTree drawn ("mapping", { { "name", name } });
            for (const auto& p : nearlySharedX())
                drawn.appendChild (pointTree (p.x, p.y, p.edge), nullptr);
            shapes.push_back (drawn);

            for (const auto& mapping : shapes)
                for (const float modulator : { 0.0f, 0.25f, 1.0f })
                {
                    juce::ValueTree effectTree ("Effect");
                    for (const auto& property : properties)
                        effectTree.setProperty (property.name, property.value, nullptr);
                    effectTree.appendChild (mapping.createCopy(), nullptr);

                    engine.modulatorValue = modulator;
                    engine.lfeGain = 0.0f;
                    auto effect = renderer.createEffect (effectTree);
                    ASSERT_NE (effect, nullptr);

                    const auto what = properties["Type"].toString() + " " + name + " " + mapping["value"].toString() + " at "
                                      + juce::String (modulator);
                    for (size_t i = 0; i < effect->getNumModulations(); ++i)
                    {
                        const auto& curve = effect->getModulation (i);
                        const auto mapped = curve.getMappedValue (modulator);
                        EXPECT_TRUE (mapped >= juce::jmin (curve.getRangeStart(), curve.getRangeEnd())
                                     && mapped <= juce::jmax (curve.getRangeStart(), curve.getRangeEnd()))
                            << what << ": " << curve.getName() << " " << mapped;
                    }

                    // Settings within their ranges, even a resonant filter
                    // swept across the first block, stay far below 60 dB;
                    // a level of +80 dB or an infinite one does not.
                    EXPECT_LE (peakOf (*effect), 1.0f) << what;
                    EXPECT_TRUE (engine.lfeGain >= 0.0f && engine.lfeGain <= 1.0f) << what << ": " << engine.lfeGain.load();
                }
        }
}

TEST_F (HostileCurveValues, DelayKeepsWithinItsLineWhateverTheRoomScaleHolds)
{
    // A parameter without steps keeps a value that is not a number as it is.
    juce::AudioParameterFloat freeScale { juce::ParameterID { "scale", 1 }, "Scale", { 1.0f, 1000.0f }, 100.0f };
    trv::EffectRenderer withFreeScale { engine, &freeScale };
    trv::DelayEffect<float> delay (withFreeScale, juce::ValueTree ("Effect"), nullptr);
    for (const auto value : { notANumber, infinity, -infinity, 1e30, -5.0 })
    {
        static_cast<juce::AudioProcessorParameter&> (freeScale).setValue ((float) value);
        if (std::isnan (value))
            ASSERT_TRUE (std::isnan (freeScale.get()));
        const auto peak = peakOf (delay);
        EXPECT_LE (peak, 1.0f) << value;
        EXPECT_GE (delay.getDelayLine().getTargetDelay(), 1.0) << value;
        EXPECT_LE (delay.getDelayLine().getTargetDelay(), delay.getDelayLine().getMaximumDelay()) << value;
    }
}

TEST (MappingCurve, MapsIntoTheParametersRangeWhenTwoPointsNearlyShareAnX)
{
    // A run's start tangent takes the 1.5 rule unbounded, so two points a drag
    // apart may make the table overshoot; the mapped value, which the effects
    // use, still stays finite and within the parameter's range.
    const auto check = [] (const std::vector<trv::CurvePoint>& points, const std::string& name)
    {
        trv::MappingCurve curve ("Gain", { -80.0, 12.0 }, 0.0, "dB");
        curve.setPoints (points);
        for (int i = 0; i < trv::MappingCurve::tableSize; ++i)
            ASSERT_TRUE (std::isfinite (curve.getTable()[(size_t) i])) << name << ", entry " << i;
        for (int i = 0; i <= 4096; ++i)
        {
            const auto mapped = curve.getMappedValue (i / 4096.0);
            ASSERT_TRUE (mapped >= -80.0 && mapped <= 12.0) << name << ", at " << i << ": " << mapped;
        }
    };
    const std::vector<std::vector<trv::CurvePoint>> cases {
        nearlySharedX(),
        { { 0.0, 0.2 }, { 0.3, 0.2, true }, { 0.3, 0.2 }, { 0.30002, 0.9 }, { 1.0, 0.9 } },
        { { 0.0, 1.0 }, { 0.6, 0.5, true }, { 0.7, 0.5 }, { 0.70002, 0.0 }, { 1.0, 0.0 } },
        { { 0.1, 0.3 }, { 0.4, 0.3, true }, { 0.4, 0.7 }, { 0.40002, 0.1 }, { 0.40004, 0.9 }, { 0.9, 0.4 } },
    };
    for (size_t c = 0; c < cases.size(); ++c)
        check (cases[c], "case " + std::to_string (c));

    // The same over many point sets with close x, corners and level stretches.
    std::mt19937 random (18);
    std::uniform_int_distribution<int> pick (0, 4);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<trv::CurvePoint> points;
        double x = 0.0;
        for (int i = 0; i < 6; ++i)
        {
            x += pick (random) == 0 ? 2e-5 : 0.15 * pick (random);
            points.push_back ({ juce::jmin (x, 1.0), 0.25 * pick (random), pick (random) == 0 });
        }
        check (points, "round " + std::to_string (round));
    }
}

TEST (MappingCurve, StoredConstantIsKeptWithinZeroToOne)
{
    const std::pair<double, double> cases[] = { { 0.3, 0.3 }, { -1.0, 0.0 }, { 7.0, 1.0 }, { -1e308, 0.0 }, { notANumber, 0.25 }, { infinity, 0.25 } };
    for (const auto& [stored, expected] : cases)
    {
        juce::ValueTree effect ("Effect");
        effect.appendChild (juce::ValueTree ("mapping", { { "name", "Gain" }, { "value", stored } }), nullptr);
        trv::MappingCurve curve ("Gain", { -80.0, 0.0 }, 0.25, "dB");
        curve.attachToEffect (effect);
        EXPECT_EQ (curve.getCurveValue (0.5), expected) << stored;
        EXPECT_EQ (curve.getMappedValue (0.5), -80.0 * expected) << stored;
    }
}

TEST (TravulonProcessor, ParametersThatAreNotNumbersReachNoDsp)
{
    // Hosts and presets can set any parameter to not-a-number; each one in turn,
    // with the default chain (its delay reads "scale") and the path running.
    trv::TravulonProcessor probe;
    for (auto* parameter : probe.getParameters())
    {
        trv::TravulonProcessor p;
        p.prepareToPlay (48000.0, 128);
        if (auto* mode = p.parameters.getParameter ("anim-mode"))
            mode->setValueNotifyingHost (1.0f);

        auto* target = p.getParameters()[parameter->getParameterIndex()];
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 128);
        for (int block = 0; block < 12; ++block)
        {
            if (block == 2)
                target->setValue (std::numeric_limits<float>::quiet_NaN());
            for (int i = 0; i < 128; ++i)
                buffer.setSample (0, i, 0.25f * (float) std::sin (0.1 * (block * 128 + i))), buffer.setSample (1, i, 0.0f);
            p.processBlock (buffer, midi);
            // The guard silences a block that holds a sample that is not a
            // number; the signal must come through instead.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << target->getName (64);
        }
        EXPECT_GT (buffer.getMagnitude (0, 0, 128) + buffer.getMagnitude (1, 0, 128), 0.0f) << target->getName (64);
    }
}
