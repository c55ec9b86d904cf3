/*
 * Filters audio blocks with an equaliser whose settings follow one modulator value per block. Each
 * block's value goes to the filter bank, which calls back through the mapping curves for
 * frequency, gain and Q. The bank needs prepare first: with no prepared channels it leaves the
 * block unchanged.
 */
#pragma once

#include "dsp/EffectRenderer.h"
#include "dsp/ModulatedEffect.h"
#include "dsp/ShelfFilter.h"

namespace trv
{
// The chain's equaliser: a low shelf, high shelf or band-pass (the "eq"
// property, read once) whose frequency, gain and Q follow three mappings.
template <typename SampleType>
class ShelfEffect final : public ModulatedEffect
{
public:
    static constexpr const char* effectType = "eq";

    ShelfEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : ModulatedEffect (owner, effectState, undoManager),
          filters (eqShapeFromText (effectState.getProperty ("eq", "highshelf").toString()))
    {
        gainMapping.attachToEffect (state);
        frequencyMapping.attachToEffect (state);
        qMapping.attachToEffect (state);
    }

    juce::String getName() const override { return eqShapeName (filters.getShape()); }

    void prepare (const AudioSpec& spec) override
    {
        filters.prepare (spec.sampleRate, spec.blockSize, (int) spec.inputs.speakers.size());
    }

    void reset() override { filters.reset(); }

    void process (juce::dsp::AudioBlock<float>& block) override
    {
        // Read even when bypassed, so the bank's stored value keeps up and the first active block
        // glides from there, not from an old value.
        const float v = getBlockModulatorValue (block.getNumSamples());
        if (isBypassed())
        {
            filters.bypass (v);
            return;
        }

        // Called once for a steady block, otherwise again per chunk of up to 8 samples. For 20
        // samples moving from 0 to 1, u is 0, 0.4 and 0.8; the next block starts at 1.
        filters.process (block, v, [this] (float u) {
            return EqSettings { (float) frequencyMapping.getMappedValue (u), (float) gainMapping.getMappedValue (u),
                                (float) qMapping.getMappedValue (u) };
        });
    }

    size_t getNumModulations() const override { return 3; }

    // Index 0, and any index above 2, gives the gain curve.
    MappingCurve& getModulation (size_t index) override
    {
        if (index == 1)
            return frequencyMapping;
        if (index == 2)
            return qMapping;
        return gainMapping;
    }

    // Uses getModulation's order, but an index above 2 gives an empty function, which must not be
    // called.
    std::function<juce::String (double)> getValueToStringFunc (size_t index) override
    {
        switch (index)
        {
            case 0: return decibelText;
            case 1: return shelfFrequencyText;
            case 2: return oneDecimalText;
            default: return {};
        }
    }

    const EqFilterBank& getFilters() const noexcept { return filters; }

private:
    MappingCurve frequencyMapping = makeEqFrequencyMapping();
    MappingCurve gainMapping = makeEqGainMapping();
    MappingCurve qMapping = makeEqQMapping();
    EqFilterBank filters;
};
} // namespace trv
