#include "dsp/ResonantFilter.h"

namespace trv
{
juce::String filterFrequencyText (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return juce::String (hz * 0.001f, 1) + " kHz";
}

static juce::dsp::StateVariableTPTFilterType outputTypeOf (FilterMode mode)
{
    switch (mode)
    {
        case FilterMode::lowPass:  return juce::dsp::StateVariableTPTFilterType::lowpass;
        case FilterMode::highPass: return juce::dsp::StateVariableTPTFilterType::highpass;
        case FilterMode::bandPass: break;
    }
    return juce::dsp::StateVariableTPTFilterType::bandpass;
}

ResonantFilter::ResonantFilter (FilterMode modeToUse)
    : mode (modeToUse)
{
    svf.setType (outputTypeOf (mode));
}

void ResonantFilter::prepare (double newSampleRate, int blockSize, int numChannels)
{
    svf.prepare (makeSpec (newSampleRate, blockSize, numChannels));
}

bool ResonantFilter::isInUse (const FilterSettings& settings) const noexcept
{
    return juce::approximatelyEqual (settings.frequency, lastFrequency.load())
        && juce::approximatelyEqual (settings.resonance, lastResonance.load());
}

void ResonantFilter::apply (const FilterSettings& settings) noexcept
{
    svf.setCutoffFrequency (safeFrequency (settings.frequency, sampleRate, 1.0f));
    svf.setResonance (safeQ (settings.resonance));
    lastFrequency.exchange (settings.frequency);
    lastResonance.exchange (settings.resonance);
}

void ResonantFilter::filterRange (juce::dsp::AudioBlock<float>& block, int start, int length) noexcept
{
    auto range = rangeOf (block, start, length);
    svf.process (juce::dsp::ProcessContextReplacing<float> (range));
}
} // namespace trv
