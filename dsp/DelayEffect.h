#pragma once

#include "dsp/EffectRenderer.h"
#include "dsp/ModulatedEffect.h"
#include "dsp/ParameterValue.h"
#include "dsp/SmoothedDelayLine.h"

namespace trv
{
// Delays the block by the time sound needs to travel the distance of its "T"
// mapping (room units, turned into metres by the room scale). The delay glides
// to every new value over 0.1 s, so a moving source is heard with a Doppler
// shift. A bypassed block empties the line.
template <typename SampleType>
class DelayEffect final : public ModulatedEffect
{
public:
    static constexpr const char* effectType = "Delay";

    DelayEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : ModulatedEffect (owner, effectState, undoManager)
    {
        timeMapping.attachToEffect (state);
    }

    juce::String getName() const override { return "Delay"; }

    void prepare (const AudioSpec& spec) override
    {
        if (spec.outputs.speakers.empty())
            return;
        delayLine.prepare (spec.sampleRate, spec.blockSize);
    }

    void reset() override { delayLine.clear(); }

    void process (juce::dsp::AudioBlock<float>& block) override
    {
        const float v = getBlockModulatorValue (block.getNumSamples());
        delayLine.setDelay (travelDelayInSamples (timeMapping.getMappedValue (v), getMetresPerUnit(), delayLine.getSampleRate()));

        if (isBypassed())
        {
            delayLine.clear();
            return;
        }
        delayLine.process (block);
    }

    void setRampDuration (double seconds) override { delayLine.setRampDuration (seconds, false); }
    size_t getNumModulations() const override { return 1; }
    MappingCurve& getModulation (size_t) override { return timeMapping; }
    std::function<juce::String (double)> getValueToStringFunc (size_t) override { return delayTimeText; }

    const SmoothedDelayLine& getDelayLine() const noexcept { return delayLine; }

private:
    // The room scale, read without a lock; its default where there is no
    // parameter (display copies built without a processor).
    double getMetresPerUnit() const noexcept
    {
        const auto* scale = renderer.getScaleParameter();
        return scale != nullptr ? (double) finiteValueOf (*scale) : 100.0;
    }

    SmoothedDelayLine delayLine;
    MappingCurve timeMapping = makeDelayTimeMapping();
};
} // namespace trv
