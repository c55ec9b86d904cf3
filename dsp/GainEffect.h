/*
 * Turns the modulation value into one gain target per block and lets a GainRamp carry the audio
 * there. The ramp keeps its position between blocks, so a glide can span several of them.
 */
#pragma once

#include "dsp/EffectRenderer.h"
#include "dsp/GainRamp.h"
#include "dsp/ModulatedEffect.h"

namespace trv
{
// Scales the block by a level in decibels from its "Gain" mapping: curve
// value 0 plays at 0 dB, 1 at -80 dB. New targets ramp linearly over 0.05 s.
template <typename SampleType>
class GainEffect final : public ModulatedEffect
{
public:
    static constexpr const char* effectType = "Gain";

    GainEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : ModulatedEffect (owner, effectState, undoManager)
    {
        gainMapping.attachToEffect (state);
        // No sample rate is known yet, so this only stores the time; prepare turns it into
        // samples, 2400 at 48000 Hz.
        gain.setRampDuration (0.05);
    }

    juce::String getName() const override { return "Gain"; }

    void prepare (const AudioSpec& spec) override
    {
        gain.prepare (spec.sampleRate);
    }

    void reset() override { gain.reset(); }

    void process (juce::dsp::AudioBlock<float>& block) override
    {
        const float v = getBlockModulatorValue (block.getNumSamples());
        // The ramp stands still during a bypass and goes on afterwards from where it stood.
        if (isBypassed())
            return;

        const auto decibels = static_cast<SampleType> (gainMapping.getMappedValue (v));
        // The bottom of the range, -80 dB, becomes a factor of 0.0001, not zero.
        gain.setTarget (juce::Decibels::decibelsToGain (decibels));
        gain.process (block);
    }

    void setRampDuration (double seconds) override { gain.setRampDuration (seconds); }
    size_t getNumModulations() const override { return 1; }
    MappingCurve& getModulation (size_t) override { return gainMapping; }
    std::function<juce::String (double)> getValueToStringFunc (size_t) override { return decibelText; }

    float getCurrentGain() const noexcept { return gain.getTarget(); }

private:
    MappingCurve gainMapping { "Gain", { -80.0, 0.0 }, 0.0, "dB" };
    GainRamp gain;
};
} // namespace trv
