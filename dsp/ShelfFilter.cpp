#include "dsp/ShelfFilter.h"

namespace trv
{
EqShape eqShapeFromText (const juce::String& text)
{
    if (text == "lowshelf")
        return EqShape::lowShelf;
    if (text == "bandpass")
        return EqShape::bandPass;
    return EqShape::highShelf;
}

juce::String eqShapeName (EqShape shape)
{
    switch (shape)
    {
        case EqShape::lowShelf: return "Low Shelf";
        case EqShape::bandPass: return "Band Pass";
        case EqShape::highShelf: break;
    }
    return "High Shelf";
}

MappingCurve makeEqGainMapping()
{
    MappingCurve curve ("Gain", { -80.0, 12.0 }, 1.0, "dB");
    curve.setJustification (juce::Justification::left);
    return curve;
}

MappingCurve makeEqFrequencyMapping()
{
    MappingCurve curve ("Freq", { 20.0, 20000.0 }, 0.3, "Hz");
    curve.setStartText (juce::String (20) + " Hz");
    curve.setEndText (juce::String (20) + " kHz");
    curve.setJustification (juce::Justification::right);
    return curve;
}

MappingCurve makeEqQMapping()
{
    MappingCurve curve ("Q", { 0.25, 4.0 }, 0.5, {});
    curve.setStartText ({});
    curve.setEndText ({});
    curve.setJustification (juce::Justification::left);
    return curve;
}

juce::ValueTree makeShelfEffectState (bool highShelf)
{
    juce::ValueTree effect ("Effect");
    effect.setProperty ("Type", "eq", nullptr);
    effect.setProperty ("eq", highShelf ? "highshelf" : "lowshelf", nullptr);
    effect.setProperty ("Modulator", 2, nullptr);

    // Without a "Q" mapping the Q stays at its constant, 2.125.
    auto frequency = makeEqFrequencyMapping();
    frequency.attachToEffect (effect);
    frequency.addPoint ({ 0.0, 0.5 }, false, nullptr);
    frequency.addPoint ({ 1.0, 0.7 }, true, nullptr);

    auto gain = makeEqGainMapping();
    gain.attachToEffect (effect);
    gain.addPoint ({ 0.0, 0.4 }, false, nullptr);
    gain.addPoint ({ 1.0, 0.8 }, true, nullptr);
    return effect;
}

namespace
{
// std::fmax and std::fmin, which drop a not-a-number operand, written out:
// the library's are calls, and a moving filter makes three per design.
inline float largerOf (float a, float b) noexcept { return a > b || b != b ? a : b; }
inline float smallerOf (float a, float b) noexcept { return a < b || b != b ? a : b; }
} // namespace

float safeFrequency (float frequency, double sampleRate, float lowest) noexcept
{
    const auto highest = (float) (maximumFrequencyShare * sampleRate);
    return smallerOf (largerOf (frequency, lowest), juce::jmax (highest, lowest));
}

float safeQ (float q) noexcept
{
    return largerOf (q, minimumQ);
}

std::array<float, 6> makeEqCoefficients (EqShape shape, double sampleRate, float frequency, float gainDb, float q) noexcept
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    // The shelf formulas raise the frequency to 2 Hz themselves; the band-pass
    // needs a positive one.
    const auto f = safeFrequency (frequency, sampleRate, shape == EqShape::bandPass ? 1.0f : 2.0f);
    const auto safe = safeQ (q);

    switch (shape)
    {
        case EqShape::lowShelf:
            return Design::makeLowShelf (sampleRate, f, safe, juce::Decibels::decibelsToGain (gainDb));
        case EqShape::bandPass:
            return Design::makeBandPass (sampleRate, f, safe);
        case EqShape::highShelf:
            break;
    }
    return Design::makeHighShelf (sampleRate, f, safe, juce::Decibels::decibelsToGain (gainDb));
}

juce::String shelfFrequencyText (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    if (hz < 10000.0)
        return juce::String (hz * 0.001f, 1) + " kHz";

    return juce::String (juce::roundToInt (hz * 0.001f)) + " kHz";
}

juce::String oneDecimalText (double value)
{
    return juce::String (value, 1);
}

EqFilterBank::EqFilterBank (EqShape shapeToUse)
    : shape (shapeToUse)
{
}

void EqFilterBank::prepareFilters (const juce::dsp::ProcessSpec& spec)
{
    memory.assign (spec.numChannels, {});
}

void EqFilterBank::resetState() noexcept
{
    std::fill (memory.begin(), memory.end(), std::array<float, 2> {});
}

bool EqFilterBank::isInUse (const EqSettings& settings) const noexcept
{
    return juce::approximatelyEqual (settings.frequency, inUse.frequency) && juce::approximatelyEqual (settings.gain, inUse.gain)
        && juce::approximatelyEqual (settings.q, inUse.q);
}

void EqFilterBank::apply (const EqSettings& settings) noexcept
{
    design (settings);
    publish();
}

void EqFilterBank::design (const EqSettings& settings) noexcept
{
    const auto made = makeEqCoefficients (shape, sampleRate, settings.frequency, settings.gain, settings.q);
    // Normalised as juce::dsp::IIR::Coefficients normalises an array: each
    // times the inverse of a0, and all zero for an a0 of zero.
    const auto a0Inverse = ! juce::approximatelyEqual (made[3], 0.0f) ? 1.0f / made[3] : 0.0f;
    coefficients = { made[0] * a0Inverse, made[1] * a0Inverse, made[2] * a0Inverse, made[4] * a0Inverse, made[5] * a0Inverse };
    inUse = settings;
}

void EqFilterBank::publish() noexcept
{
    // Plain stores: only displays read these, and a full fence would cost
    // more than it protects.
    lastGain.store (inUse.gain, std::memory_order_release);
    lastFrequency.store (inUse.frequency, std::memory_order_release);
    lastQ.store (inUse.q, std::memory_order_release);
}

namespace
{
// Runs one transposed direct form II biquad over samples in place.
inline void runEqBiquad (float* samples, int length, const std::array<float, 5>& k, float& s1, float& s2) noexcept
{
    const auto b0 = k[0], b1 = k[1], b2 = k[2], a1 = k[3], a2 = k[4];
    for (int i = 0; i < length; ++i)
    {
        const auto input = samples[i];
        const auto output = (input * b0) + s1;
        samples[i] = output;
        s1 = (input * b1) - (output * a1) + s2;
        s2 = (input * b2) - (output * a2);
    }
    // Memory that has decayed below audibility is cleared at the end of
    // every range, so that it never turns into denormals.
    juce::dsp::util::snapToZero (s1);
    juce::dsp::util::snapToZero (s2);
}
} // namespace

void EqFilterBank::filterRange (juce::dsp::AudioBlock<float>& block, int start, int length) noexcept
{
    filterWith (coefficients, block, start, length);
}

void EqFilterBank::filterWith (const Biquad& k, juce::dsp::AudioBlock<float>& block, int start, int length) noexcept
{
    const auto channels = juce::jmin (block.getNumChannels(), memory.size());
    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto [s1, s2] = memory[ch];
        runEqBiquad (block.getChannelPointer (ch) + start, length, k, s1, s2);
        memory[ch] = { s1, s2 };
    }
}
} // namespace trv
