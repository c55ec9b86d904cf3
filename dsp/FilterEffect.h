/*
 * Runs audio blocks through one ResonantFilter whose settings come from the effect's modulation
 * value. The base class supplies that value for the block; two mapping curves turn it into a
 * cutoff and a resonance, which the filter obtains through a callback it is handed. The same
 * curves are exposed by index, 0 for frequency and 1 for resonance, and the text formatters use
 * the same numbering.
 */
#pragma once

#include "dsp/EffectRenderer.h"
#include "dsp/ModulatedEffect.h"
#include "dsp/ResonantFilter.h"

namespace trv
{
// A resonant state-variable low-pass, high-pass or band-pass (the "filter"
// property, read once) whose cutoff and resonance follow two mappings.
template <typename SampleType>
class FilterEffect final : public ModulatedEffect
{
public:
    static constexpr const char* effectType = "Filter";

    FilterEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : ModulatedEffect (owner, effectState, undoManager),
          filter (filterModeFromText (effectState.getProperty ("filter", "bandpass").toString()))
    {
        frequencyMapping.attachToEffect (state);
        resonanceMapping.attachToEffect (state);
    }

    juce::String getName() const override { return filterModeName (filter.getMode()); }

    void prepare (const AudioSpec& spec) override
    {
        filter.prepare (spec.sampleRate, spec.blockSize, (int) spec.inputs.speakers.size());
    }

    void reset() override { filter.reset(); }

    void process (juce::dsp::AudioBlock<float>& block) override
    {
        // Taken before the bypass test, so the modulator is read for bypassed blocks too and the
        // filter is handed the value on both paths.
        const float v = getBlockModulatorValue (block.getNumSamples());
        if (isBypassed())
        {
            filter.bypass (v);
            return;
        }

        filter.process (block, v, [this] (float u) {
            return FilterSettings { (float) frequencyMapping.getMappedValue (u), (float) resonanceMapping.getMappedValue (u) };
        });
    }

    size_t getNumModulations() const override { return 2; }
    // Every index but 1 gives the frequency curve, while getValueToStringFunc returns an empty
    // function for indices above 1.
    MappingCurve& getModulation (size_t index) override { return index == 1 ? resonanceMapping : frequencyMapping; }

    std::function<juce::String (double)> getValueToStringFunc (size_t index) override
    {
        switch (index)
        {
            case 0: return filterFrequencyText;
            case 1: return oneDecimalText;
            default: return {};
        }
    }

    const ResonantFilter& getFilter() const noexcept { return filter; }

private:
    MappingCurve frequencyMapping = makeFilterFrequencyMapping();
    MappingCurve resonanceMapping = makeFilterResonanceMapping();
    ResonantFilter filter;
};
} // namespace trv
