// A deterministic fuzzer over the audio a host hands over: sequences of host
// calls (preparations at the usual rates and block sizes, chains of every
// effect kind, automation, blocks of any length up to a few prepared ones)
// whose input samples hold NaNs and infinities, alone, in runs or as whole
// blocks, beside denormals and the largest floats. Each sequence must pass the
// state fuzzer's bar: no hang, bounded memory, output that is finite before
// the block guard sees it, and a save that restores to itself. Since the input
// check keeps every such sample out of the effects, their memory stays clean,
// which the engine's own block after each sequence shows.

#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "TemporaryHome.h"
#include "core/ParameterLayout.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One host sequence: the steps to run and a text that describes them.
struct HostSequence
{
    std::string text;
    std::vector<std::function<juce::String (trv::TravulonProcessor&)>> steps;
};

class SequenceGenerator
{
public:
    explicit SequenceGenerator (juce::int64 seed) : random (seed) {}

    HostSequence make()
    {
        HostSequence sequence;
        if (chance (0.3))
        {
            // Blocks of at least the engine check's length, so that the
            // check after the sequence fits the preparation.
            const double rate = pick ({ 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 });
            const int block = pick ({ testing_support::fuzzBlockSize, 480, 512, 1024, 4096 });
            sequence.text += "prepare " + std::to_string ((int) rate) + "/" + std::to_string (block) + "; ";
            sequence.steps.push_back ([rate, block] (trv::TravulonProcessor& p) {
                p.prepareToPlay (rate, block);
                return juce::String();
            });
        }
        if (chance (0.3))
        {
            juce::ValueTree chain ("Renderer");
            sequence.text += "chain";
            for (int n = random.nextInt (5), reverbs = 0; --n >= 0;)
            {
                juce::String kind = pick ({ "Delay", "Gain", "eq", "Filter", "Reverb", "LFE" });
                if (kind == "Reverb" && ++reverbs > 1)
                    kind = "Delay";
                juce::ValueTree effect ("Effect", { { "Type", kind }, { "Modulator", random.nextInt (12) }, { "bypassed", chance (0.1) } });
                if (kind == "Reverb")
                    effect.setProperty ("impulse", pick ({ "Hall", "Submarine", "Courtyard" }), nullptr);
                chain.appendChild (effect, nullptr);
                sequence.text += " " + kind.toStdString();
            }
            sequence.text += "; ";
            sequence.steps.push_back ([chain] (trv::TravulonProcessor& p) {
                p.engine.renderer.loadEffects (chain);
                return juce::String();
            });
        }
        for (int n = 1 + random.nextInt (12); --n >= 0;)
            addBlock (sequence);
        return sequence;
    }

private:
    bool chance (double p) { return random.nextDouble() < p; }

    template <typename T>
    T pick (std::initializer_list<T> items)
    {
        return items.begin()[random.nextInt ((int) items.size())];
    }

    float oddValue()
    {
        return pick ({ std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::denorm_min(), 1.0e-30f });
    }

    void addBlock (HostSequence& sequence)
    {
        if (chance (0.3))
        {
            const int parameter = random.nextInt (trv::getParameterIDs().size());
            const float value = random.nextFloat();
            sequence.text += "automate " + trv::getParameterIDs()[parameter].toStdString() + "=" + std::to_string (value) + "; ";
            sequence.steps.push_back ([parameter, value] (trv::TravulonProcessor& p) {
                auto* param = p.parameters.getParameter (trv::getParameterIDs()[parameter]);
                param->setValueNotifyingHost (value);
                return juce::String();
            });
        }

        const int length = pick ({ 0, 1, 17, 256, 511, 1000, 4096, 9000 });
        const int shape = random.nextInt (3); // silence, a sine, noise
        const int seed = random.nextInt();
        // Odd samples at random places of both input channels, as runs, or everywhere.
        struct Odd
        {
            int channel, start, count;
            float value;
        };
        std::vector<Odd> odds;
        for (int n = length > 0 ? random.nextInt (4) : 0; --n >= 0;)
        {
            const int start = random.nextInt (length);
            const int count = chance (0.1) ? length - start : chance (0.3) ? 1 + random.nextInt (length - start) : 1;
            odds.push_back ({ chance (0.8) ? 0 : 1, start, count, oddValue() });
        }

        sequence.text += "block " + std::to_string (length) + " shape " + std::to_string (shape);
        for (const auto& odd : odds)
            sequence.text += " " + std::to_string (odd.value) + "@" + std::to_string (odd.channel) + ":" + std::to_string (odd.start) + "+"
                             + std::to_string (odd.count);
        sequence.text += "; ";

        sequence.steps.push_back ([length, shape, seed, odds] (trv::TravulonProcessor& p) {
            juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), juce::jmax (1, length));
            buffer.clear();
            juce::Random noise (seed);
            for (int i = 0; i < length; ++i)
                buffer.setSample (0, i, shape == 0 ? 0.0f : shape == 1 ? 0.5f * std::sin (0.05f * (float) i) : noise.nextFloat() - 0.5f);
            for (const auto& odd : odds)
                for (int i = odd.start; i < odd.start + odd.count; ++i)
                    buffer.setSample (odd.channel, i, odd.value);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), length);
            juce::MidiBuffer midi;
            p.processBlock (view, midi);
            for (int ch = 0; ch < view.getNumChannels(); ++ch)
                for (int i = 0; i < length; ++i)
                    if (! std::isfinite (view.getSample (ch, i)))
                        return "the guard let through " + juce::String (view.getSample (ch, i)) + " at channel " + juce::String (ch);
            return juce::String();
        });
    }

    juce::Random random;
};
} // namespace

TEST (SampleFuzz, HostSequencesWithSamplesThatAreNotFinitePassTheBar)
{
    testing_support::TemporaryHome home;
    testing_support::FuzzTarget target;
    testing_support::Bar bar ("samples");
    SequenceGenerator generator (testing_support::seed (0x5a3f1));
    for (int i = 0, n = testing_support::inputCount (150); i < n; ++i)
    {
        const auto sequence = generator.make();
        bar.check (sequence.text, [&] {
            for (const auto& step : sequence.steps)
                if (auto fault = step (target.p()); fault.isNotEmpty())
                {
                    target.makeProcessor();
                    return fault;
                }
            return testing_support::checkAfterLoad (target);
        });
    }
}
