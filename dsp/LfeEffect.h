#pragma once

#include "dsp/EffectRenderer.h"
#include "dsp/ModulatedEffect.h"

namespace trv
{
// Leaves the audio alone and sets the level of the output's LFE channel from
// its "LFE" mapping. Bypass does not apply: the LFE level always follows the
// curve. Leaving the chain silences the LFE channel; only the running chain
// sets the level, so building or destroying an effect (an editor's model, a
// replaced chain) never touches it.
template <typename SampleType>
class LfeEffect final : public ModulatedEffect
{
public:
    static constexpr const char* effectType = "LFE";

    LfeEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : ModulatedEffect (owner, effectState, undoManager)
    {
        lfeMapping.attachToEffect (state);
        lfeMapping.setStartText (juce::String (-80.0) + " dB");
        lfeMapping.setEndText (juce::String (0.0) + " dB");
        lfeMapping.setJustification (juce::Justification::left);
    }

    juce::String getName() const override { return "LFE"; }
    void prepare (const AudioSpec&) override {}
    void reset() override {}

    void process (juce::dsp::AudioBlock<float>& block) override
    {
        const float v = getBlockModulatorValue (block.getNumSamples());
        const auto decibels = static_cast<float> (lfeMapping.getMappedValue (v));
        getEngine().setLfeGain (juce::Decibels::decibelsToGain (decibels, -200.0f));
    }

    void removedFromChain() noexcept override { getEngine().setLfeGain (0.0f); }

    size_t getNumModulations() const override { return 1; }
    MappingCurve& getModulation (size_t) override { return lfeMapping; }
    std::function<juce::String (double)> getValueToStringFunc (size_t) override { return decibelText; }

private:
    MappingCurve lfeMapping { "LFE", { -80.0, 0.0 }, 1.0, "dB" };
};
} // namespace trv
