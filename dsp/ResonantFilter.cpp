/*
 * Surrounds JUCE's state-variable filter with what a filter effect needs: mode names and texts,
 * mapping curves and the tree of a new effect. The private methods serve the ModulatedFilter base:
 * isInUse tells whether settings are already applied, apply sets them, and filterRange runs the
 * filter over part of a block.
 */
#include "dsp/ResonantFilter.h"

namespace trv
{
FilterMode filterModeFromText (const juce::String& text)
{
    if (text == "lowpass")
        return FilterMode::lowPass;
    if (text == "highpass")
        return FilterMode::highPass;
    return FilterMode::bandPass;
}

juce::String filterModeName (FilterMode mode)
{
    switch (mode)
    {
        case FilterMode::lowPass: return "Low Pass";
        case FilterMode::highPass: return "High Pass";
        case FilterMode::bandPass: return "Band Pass";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "Filter";
}

MappingCurve makeFilterFrequencyMapping()
{
    MappingCurve curve ("Freq", { 20.0, 20000.0 }, 0.5, "Hz");
    curve.setStartText (juce::String (20) + " Hz");
    curve.setEndText (juce::String (20) + " kHz");
    curve.setJustification (juce::Justification::left);
    return curve;
}

MappingCurve makeFilterResonanceMapping()
{
    MappingCurve curve ("Res", { 0.25, 8.0 }, 0.5, {});
    curve.setStartText ({});
    curve.setEndText ({});
    curve.setJustification (juce::Justification::left);
    return curve;
}

juce::ValueTree makeFilterEffectState (int mode)
{
    juce::ValueTree effect ("Effect");
    effect.setProperty ("Type", "Filter", nullptr);
    // These texts must match those filterModeFromText compares with; a misspelt one would read
    // back as a band-pass.
    effect.setProperty ("filter", mode == 1 ? "highpass" : mode == 2 ? "bandpass" : "lowpass", nullptr);
    effect.setProperty ("Modulator", 4, nullptr);

    // Without a "Res" mapping the resonance stays at its constant, 4.125.
    auto frequency = makeFilterFrequencyMapping();
    frequency.attachToEffect (effect);
    frequency.addPoint ({ 0.0, 0.5 }, false, nullptr);
    frequency.addPoint ({ 1.0, 0.8 }, true, nullptr);
    return effect;
}

juce::String filterFrequencyText (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return juce::String (hz * 0.001f, 1) + " kHz";
}

// JUCE orders its types low, band, high, while FilterMode goes low, high, band, so a plain cast
// would swap the last two.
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

// Compares with the settings as they were asked for, not as limited: a request beyond the limits
// would otherwise never match and be applied again each time.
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

// Works in place, and the filter's state carries over from one range to the next, so ranges must
// come in order.
void ResonantFilter::filterRange (juce::dsp::AudioBlock<float>& block, int start, int length) noexcept
{
    auto range = rangeOf (block, start, length);
    svf.process (juce::dsp::ProcessContextReplacing<float> (range));
}
} // namespace trv
