#pragma once

#include "dsp/ShelfFilter.h"

namespace trv
{
enum class FilterMode
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2
};

// The "filter" property's texts: "lowpass", "highpass"; anything else is a
// band-pass.
FilterMode filterModeFromText (const juce::String& text);

// "Low Pass", "High Pass", "Band Pass".
juce::String filterModeName (FilterMode mode);

// The filter's two mappings, texts and justification set.
MappingCurve makeFilterFrequencyMapping();
MappingCurve makeFilterResonanceMapping();

// The tree of a new filter: mode 1 high-pass, 2 band-pass, else low-pass.
juce::ValueTree makeFilterEffectState (int mode);

// "440 Hz", "1.2 kHz", "14.0 kHz": one decimal from 1 kHz on.
juce::String filterFrequencyText (double hz);

// Mapped settings of the filter at one modulator value.
struct FilterSettings
{
    float frequency = 0.0f;
    float resonance = 0.0f;
};

// A resonant state-variable filter whose last chunk of a moving block
// reaches the block value itself.
class ResonantFilter : public ModulatedFilter<ResonantFilter, FilterSettings>
{
public:
    static constexpr bool endsOnBlockValue = true;

    explicit ResonantFilter (FilterMode modeToUse);

    FilterMode getMode() const noexcept { return mode; }
    float getLastFrequency() const noexcept { return lastFrequency.load(); }
    float getLastResonance() const noexcept { return lastResonance.load(); }
    // What the filter runs at, after the safety limits.
    float getCutoffFrequency() const noexcept { return svf.getCutoffFrequency(); }
    float getResonance() const noexcept { return svf.getResonance(); }

private:
    friend class ModulatedFilter<ResonantFilter, FilterSettings>;
    void prepareFilters (const juce::dsp::ProcessSpec& spec) { svf.prepare (spec); }
    FilterSettings settingsInUse() const noexcept { return { lastFrequency.load(), lastResonance.load() }; }
    bool isInUse (const FilterSettings& settings) const noexcept;
    void apply (const FilterSettings& settings) noexcept;
    void filterRange (juce::dsp::AudioBlock<float>& block, int start, int length) noexcept;
    void resetState() noexcept { svf.reset(); }

    const FilterMode mode;
    std::atomic<float> lastFrequency { 0.0f };
    std::atomic<float> lastResonance { 0.0f };
    juce::dsp::StateVariableTPTFilter<float> svf;
};
} // namespace trv
